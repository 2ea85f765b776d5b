// What closing a port leaves behind: the port as the device found it (line
// settings, exclusive use, a USB bridge's latency), on every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/serial.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "PseudoTerminal.h"
#include "platform/serial/SerialDevicePosix.h"

namespace {

// A pseudo-terminal whose master stays open: the slave's state outlives
// every close of ours.
class CPty {
 public:
  CPty() { m_watch = Path().empty() ? -1 : open(Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK); }
  ~CPty() {
    if (m_watch >= 0) close(m_watch);
  }
  CPty(const CPty&) = delete;
  CPty& operator=(const CPty&) = delete;

  const std::string& Path() const { return m_terminal.Path(); }
  // Our own descriptor, for looking at the slave's state; it is no holder.
  int Watch() const { return m_watch; }
  bool Exclusive() const {
    int nExclusive = 0;
    return ioctl(m_watch, TIOCGEXCL, &nExclusive) == 0 && nExclusive != 0;
  }

 private:
  CPseudoTerminal m_terminal;
  int m_watch = -1;
};

// A USB bridge's driver flags, as the device seam sees them.
struct FakeDriver {
  bool bBridge = true;
  bool bRefuseSet = false;
  int nFlags = 0;
  int nSets = 0;

  SerialDriverCalls Calls() {
    return {[this](int, int& n) {
              n = nFlags;
              return bBridge;
            },
            [this](int, int n) {
              ++nSets;
              if (bRefuseSet) return false;
              nFlags = n;
              return true;
            }};
  }
};

TEST(SerialDeviceClose, LowLatencyIsAskedWhileOpenAndPutBackOnClose) {
  constexpr int OTHER_FLAG = 0x40;  // any flag of the driver's own stays as it was
  const struct {
    const char* what;
    bool bBridge;
    bool bRefuseSet;
    int nBefore;
    int nWhileOpen;
    int nSets;  // calls of the setter over open and close
  } cases[] = {
      {"a bridge", true, false, OTHER_FLAG, OTHER_FLAG | ASYNC_LOW_LATENCY, 2},
      {"a bridge already on low latency", true, false, ASYNC_LOW_LATENCY, ASYNC_LOW_LATENCY, 0},
      {"a driver that refuses the setting", true, true, 0, 0, 1},
      {"no bridge", false, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CPty pty;
    FakeDriver driver{c.bBridge, c.bRefuseSet, c.nBefore};
    const auto device = CreatePosixSerialDevice(driver.Calls());
    ASSERT_TRUE(device->Open(pty.Path()).Ok());
    EXPECT_EQ(driver.nFlags, c.nWhileOpen);
    device->Close();
    EXPECT_EQ(driver.nFlags, c.nBefore);
    EXPECT_EQ(driver.nSets, c.nSets);
  }
}

TEST(SerialDeviceClose, LineSettingsAndExclusiveUseArePutBack) {
  CPty pty;
  // A console's line as a getty leaves it: cooked, hang up on close, 9600.
  termios before = {};
  ASSERT_EQ(tcgetattr(pty.Watch(), &before), 0);
  before.c_lflag |= ICANON | ECHO;
  before.c_cflag |= HUPCL;
  before.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
  cfsetspeed(&before, B9600);
  ASSERT_EQ(tcsetattr(pty.Watch(), TCSANOW, &before), 0);

  const auto device = CreatePosixSerialDevice({});
  ASSERT_TRUE(device->Open(pty.Path()).Ok());
  EXPECT_TRUE(pty.Exclusive());
  SerialLine line;
  ASSERT_TRUE(device->GetLine(line).Ok());
  line.nBaud = 38400;
  line.nStopBits = 2;
  line.cParity = 'E';
  ASSERT_TRUE(device->SetLine(line).Ok());
  termios during = {};
  ASSERT_EQ(tcgetattr(pty.Watch(), &during), 0);
  EXPECT_EQ(during.c_lflag & ICANON, 0u);
  EXPECT_NE(during.c_cflag & CSTOPB, 0u);

  device->Close();
  EXPECT_FALSE(pty.Exclusive());
  termios after = {};
  ASSERT_EQ(tcgetattr(pty.Watch(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B9600));
}

// Our refused attempt must not change another program's port: open to
// others when the holder left it so, exclusive when the holder made it so
// (root opens it all the same).
TEST(SerialDeviceClose, ARefusedAttemptLeavesTheHoldersPortAsItWas) {
  for (const bool bHolderExclusive : {false, true}) {
    SCOPED_TRACE(bHolderExclusive ? "an exclusive holder" : "a plain holder");
    CPty pty;
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      close(release[1]);
      const int fd = open(pty.Path().c_str(), O_RDWR | O_NOCTTY);
      if (fd >= 0 && bHolderExclusive) ioctl(fd, TIOCEXCL);
      const char c = fd >= 0 ? 'y' : 'n';
      [[maybe_unused]] const ssize_t w = write(ready[1], &c, 1);
      [[maybe_unused]] const ssize_t r = read(release[0], &release[1], 1);
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ASSERT_EQ(c, 'y');

    const auto device = CreatePosixSerialDevice({});
    const SerialStatus status = device->Open(pty.Path());
    EXPECT_EQ(status.nError, SerialError::Busy);
    if (geteuid() == 0) {
      EXPECT_EQ(status.nHolderPid, holder);  // a user's refused open names nobody yet
    }
    EXPECT_EQ(pty.Exclusive(), bHolderExclusive);
    close(release[1]);
    ASSERT_EQ(waitpid(holder, nullptr, 0), holder);
  }
}

}  // namespace
