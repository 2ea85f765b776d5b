// Ports as a user who is not root meets them: root ignores exclusive opens,
// so each case runs its programs as the user nobody, in child processes, on
// a pseudo-terminal made accessible to it whose master stays open (as the
// emulator's or a network serial bridge's does).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "PortHolder.h"
#include "PseudoTerminal.h"
#include "netport/PortDevice.h"
#include "platform/serial/SerialDevice.h"

namespace {

constexpr uid_t NOBODY = 65534;

class NonRootPorts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_pts.empty());
    if (geteuid() == 0) {
      ASSERT_EQ(chown(m_pts.c_str(), NOBODY, NOBODY), 0);
    }
  }
  // A child process becomes the user nobody (when the suite runs as root).
  static void DropPrivileges() {
    if (geteuid() != 0) return;
    if (setgroups(0, nullptr) != 0 || setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
        setresuid(NOBODY, NOBODY, NOBODY) != 0) {
      _exit(99);
    }
    // A changed user makes a process undumpable, and its /proc/PID/fd
    // unreadable to others of that user: the holder must stay visible.
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
  }

  // Runs program in a child process of an unprivileged user; its result.
  static int Run(const std::function<int()>& program) {
    const pid_t pid = fork();
    if (pid == 0) {
      DropPrivileges();
      _exit(program());
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // One session of ours: open the port, then close it (Esc, or the end of
  // an update). 0 when the port opened.
  int OpenAndClose() const {
    const auto device = CreatePortDevice();
    const SerialStatus status = device->Open(m_pts);
    device->Close();
    return status.Ok() ? 0 : 10 + static_cast<int>(status.nError);
  }
  // Another program's plain open, as a terminal program does it.
  int PlainOpen() const {
    const int fd = open(m_pts.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return 1;
    close(fd);
    return 0;
  }

  CPseudoTerminal m_port;
  const std::string& m_pts = m_port.Path();
  // Another program holding the port, as the user nobody.
  CPortHolder holder;
};

TEST_F(NonRootPorts, APortClosedByUsOpensAgainInTheSameProgram) {
  // Open, Esc, Next, open again.
  EXPECT_EQ(Run([this] {
              const int nFirst = OpenAndClose();
              return nFirst != 0 ? nFirst : OpenAndClose();
            }),
            0);
}

TEST_F(NonRootPorts, ASecondProgramOpensThePortAfterTheFirst) {
  EXPECT_EQ(Run([this] { return OpenAndClose(); }), 0);
  EXPECT_EQ(Run([this] { return OpenAndClose(); }), 0);
  EXPECT_EQ(Run([this] { return PlainOpen(); }), 0);
}

TEST_F(NonRootPorts, OurRefusedAttemptLeavesAnotherProgramsPortAsItWas) {
  ASSERT_TRUE(holder.Start(m_pts, DropPrivileges));
  EXPECT_EQ(Run([this] { return PlainOpen(); }), 0);  // before our attempt
  EXPECT_EQ(Run([this] { return OpenAndClose(); }), 10 + static_cast<int>(SerialError::Busy));
  EXPECT_EQ(Run([this] { return PlainOpen(); }), 0);  // and after it
  holder.Release();
  EXPECT_EQ(Run([this] { return OpenAndClose(); }), 0);
}

// A port this user may not use says who may: the group of its node when
// that group may read and write it, else only its owner. The program run
// against such a port: tests/ports/nonroot-ports.sh, case noaccess.
TEST_F(NonRootPorts, APortWeMayNotUseNamesWhoMay) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give the port away";
  constexpr gid_t DIALOUT = 20;
  const struct {
    mode_t mode;
    int nExpected;  // 1: the group is named, 2: only the owner may
  } cases[] = {{0660, 1}, {0600, 2}, {0620, 2}};
  for (const auto& c : cases) {
    ASSERT_EQ(chown(m_pts.c_str(), 0, DIALOUT), 0);
    ASSERT_EQ(chmod(m_pts.c_str(), c.mode), 0);
    EXPECT_EQ(Run([this] {
                const auto device = CreatePortDevice();
                const SerialStatus status = device->Open(m_pts);
                if (status.nError != SerialError::AccessDenied) return 10 + static_cast<int>(status.nError);
                if (status.bOwnerOnly) return 2;
                return status.nGroupId == static_cast<int>(DIALOUT) ? 1 : 3;
              }),
              c.nExpected)
        << std::oct << c.mode;
  }
}

}  // namespace
