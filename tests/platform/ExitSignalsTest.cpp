// A request to end by signal: the first one winds the program down however
// often it is delivered; a second request ends the process at once.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include "platform/system/ExitSignals.h"

namespace {

enum class Sender { Same, Other };

struct RepeatCase {
  const char* name;  // a test name's last part
  int nSecond;       // the signal that follows SIGTERM
  Sender sender;
  bool bLater;     // sent once a repeat no longer counts as the first request
  bool bSurvives;  // the process still winds down cleanly
};

// timeout(1) sends SIGTERM to the program and then to its process group.
const RepeatCase REPEAT_CASES[] = {
    {"TimeoutSignalsTheProgramAndItsGroup", SIGTERM, Sender::Same, false, true},
    {"AnotherProcessAsksAgain", SIGTERM, Sender::Other, false, false},
    {"TheSameProcessAsksAgainLater", SIGTERM, Sender::Same, true, false},
    {"TheSameProcessAsksAgainWithAnotherSignal", SIGHUP, Sender::Same, false, false},
};

void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

void WriteByte(int fd, char c) { [[maybe_unused]] const ssize_t n = write(fd, &c, 1); }
char ReadByte(int fd) {
  char c = 0;
  while (read(fd, &c, 1) < 0 && errno == EINTR) {
  }
  return c;
}

// A process with the signals installed. It says when it is ready and when
// it has seen the first request, then lives on until told that the second
// signal was sent: a signal sent before that is taken before its read
// returns. It ends with status 0 unless a signal ended it.
pid_t StartListener(int toParent, int fromParent) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  sigset_t all;
  sigemptyset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  for (const int nSig : {SIGINT, SIGTERM, SIGHUP}) signal(nSig, SIG_DFL);
  CExitSignals signals;
  if (!signals.Install()) _exit(2);
  WriteByte(toParent, 'r');
  pollfd pending{signals.ReadFd(), POLLIN, 0};
  while (poll(&pending, 1, -1) != 1) {
  }
  WriteByte(toParent, 'p');
  ReadByte(fromParent);
  _exit(0);
}

void Send(Sender sender, pid_t target, int nSig) {
  if (sender == Sender::Same) {
    kill(target, nSig);
    return;
  }
  const pid_t other = fork();
  if (other == 0) _exit(kill(target, nSig) == 0 ? 0 : 1);
  waitpid(other, nullptr, 0);
}

class ExitSignalRepeat : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(ExitSignalRepeat, OneRequestWindsDownTwoEndAtOnce) {
  const RepeatCase& c = GetParam();
  int up[2];
  int down[2];
  ASSERT_EQ(pipe(up), 0);
  ASSERT_EQ(pipe(down), 0);
  const pid_t listener = StartListener(up[1], down[0]);
  ASSERT_GT(listener, 0);
  ASSERT_EQ(ReadByte(up[0]), 'r');
  kill(listener, SIGTERM);
  ASSERT_EQ(ReadByte(up[0]), 'p');
  if (c.bLater) std::this_thread::sleep_for(std::chrono::milliseconds(EXIT_SIGNAL_REPEAT_MS + 200));
  Send(c.sender, listener, c.nSecond);
  WriteByte(down[1], 'd');

  int status = 0;
  ASSERT_EQ(waitpid(listener, &status, 0), listener);
  if (c.bSurvives) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  } else {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.nSecond) << status;
  }
  for (const int fd : {up[0], up[1], down[0], down[1]}) close(fd);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExitSignalRepeat, ::testing::ValuesIn(REPEAT_CASES),
                         [](const ::testing::TestParamInfo<RepeatCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
