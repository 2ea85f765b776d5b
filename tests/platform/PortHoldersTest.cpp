// A port that another process has open is busy, whether or not that process
// locked it; our own descriptors are no holders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/SerialDevice.h"

namespace {

class PortHoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(m_master, 0);
    ASSERT_EQ(grantpt(m_master), 0);
    ASSERT_EQ(unlockpt(m_master), 0);
    m_pts = ptsname(m_master);
  }
  void TearDown() override {
    if (m_child > 0) {
      close(m_release);
      waitpid(m_child, nullptr, 0);
    }
    close(m_master);
  }

  // A child that opens the port with a plain open(), as a terminal program
  // does, and holds it until released.
  void StartHolder() {
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    m_child = fork();
    ASSERT_GE(m_child, 0);
    if (m_child == 0) {
      close(ready[0]);
      close(release[1]);
      // A program may give itself any name, escape sequences included.
      prctl(PR_SET_NAME, "term\x1b[2Jprog", 0, 0, 0);
      const int fd = open(m_pts.c_str(), O_RDWR | O_NOCTTY);
      const char c = fd >= 0 ? 'y' : 'n';
      [[maybe_unused]] const ssize_t w = write(ready[1], &c, 1);
      [[maybe_unused]] const ssize_t r = read(release[0], m_buffer, 1);  // ends when the parent closes it
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    m_release = release[1];
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ASSERT_EQ(c, 'y');
  }

  int m_master = -1;
  std::string m_pts;
  pid_t m_child = 0;
  int m_release = -1;
  char m_buffer[1] = {};
};

TEST_F(PortHoldersTest, APortThatAnotherProcessHasOpenIsBusyWithItsHolderNamed) {
  StartHolder();
  const auto device = CreateSerialDevice();
  const SerialStatus status = device->Open(m_pts);
  EXPECT_EQ(status.nError, SerialError::Busy);
  EXPECT_EQ(status.nHolderPid, m_child);
  EXPECT_EQ(ProgramName(m_child), "term [2Jprog");
  EXPECT_FALSE(device->IsOpen());

  // Once the holder has let go, the port opens.
  close(m_release);
  waitpid(m_child, nullptr, 0);
  m_child = 0;
  EXPECT_TRUE(device->Open(m_pts).Ok());
}

TEST_F(PortHoldersTest, OurOwnSecondDescriptorIsNoHolder) {
  const int own = open(m_pts.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(own, 0);
  const auto device = CreateSerialDevice();
  EXPECT_TRUE(device->Open(m_pts).Ok());
  device->Close();
  close(own);
}

}  // namespace
