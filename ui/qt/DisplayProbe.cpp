#include "ui/qt/DisplayProbe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cerrno>
#include <csignal>
#include <vector>

namespace {

// The child: a failing platform plugin aborts here, quietly and without a
// core file; a working one reports through the pipe.
[[noreturn]] void ProbeInChild(int argc, char** argv, int fdReport) {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  const int fdNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fdNull >= 0) dup2(fdNull, STDERR_FILENO);
  // Qt may take options out of argv: it works on a copy.
  std::vector<char*> args(argv, argv + argc);
  args.push_back(nullptr);
  int nArgs = argc;
  // Left to _exit: tearing the connection down is not the question.
  new QGuiApplication(nArgs, args.data());
  const char ok = 1;
  [[maybe_unused]] const ssize_t n = write(fdReport, &ok, 1);
  _exit(0);
}

bool ReadReport(int fd, int nTimeoutMs) {
  pollfd pfd{fd, POLLIN, 0};
  int nReady = 0;
  do {
    nReady = poll(&pfd, 1, nTimeoutMs);
  } while (nReady < 0 && errno == EINTR);
  char byte = 0;
  return nReady > 0 && read(fd, &byte, 1) == 1 && byte == 1;
}

}  // namespace

bool QtDisplayUsable(int argc, char** argv, int nTimeoutMs) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    close(fds[0]);
    ProbeInChild(argc, argv, fds[1]);
  }
  close(fds[1]);
  const bool bUsable = ReadReport(fds[0], nTimeoutMs);
  close(fds[0]);
  // A display that never answers leaves the child waiting: end it.
  if (!bUsable) kill(pid, SIGKILL);
  int nStatus = 0;
  while (waitpid(pid, &nStatus, 0) < 0 && errno == EINTR) {
  }
  return bUsable;
}
