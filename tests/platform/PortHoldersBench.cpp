// What looking for a port's holder costs on a busy machine: N extra
// processes (default 2000) wait, each with a descriptor open, while the link
// opens a free port and a port another process holds, as a session does.
// Prints figures; never run by the suite.
//
// usage: bench_port_holders [N]
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ComFolder.h"
#include "PseudoTerminal.h"
#include "netport/PortDevice.h"
#include "platform/serial/SerialDevice.h"
#include "serial/SerialLink.h"

namespace {

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

pid_t StartWaiter(const char* pszOpen) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = pszOpen != nullptr ? open(pszOpen, O_RDWR | O_NOCTTY) : -1;
    pause();
    _exit(fd >= 0 ? 0 : 1);
  }
  return pid;
}

// Opens COMn through a ports directory as the session does: the seven
// attempts and the error box's holder look-up included.
double OpenMs(CSerialLink& link, bool& bOpened) {
  const auto start = std::chrono::steady_clock::now();
  bOpened = link.Open(nullptr, 1, 9600, 'N', 8, 2, FLOW_NONE, 1) != FALSE;
  const double ms = MsSince(start);
  link.Close();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int nExtra = argc > 1 ? std::atoi(argv[1]) : 2000;
  const CPseudoTerminal terminal;
  const std::string& pts = terminal.Path();
  if (pts.empty()) return 1;
  const CComFolder com;
  com.MapPort(1, pts);

  std::vector<pid_t> waiters;
  for (int i = 0; i < nExtra; ++i) waiters.push_back(StartWaiter("/dev/null"));
  std::printf("%d extra processes, %s\n", nExtra, geteuid() == 0 ? "as root (every process looked into)" : "as a user");

  CSerialLink link;
  bool bOpened = false;
  const double freeMs = OpenMs(link, bOpened);
  std::printf("open a free port:           %8.1f ms (%s; 100 ms of it the first attempt's pause)\n", freeMs,
              bOpened ? "opened" : "FAILED");

  const pid_t holder = StartWaiter(pts.c_str());
  usleep(200000);
  const double busyMs = OpenMs(link, bOpened);
  std::printf("open a held port:           %8.1f ms (%s; 700 ms of it the seven attempts' pauses)\n", busyMs,
              bOpened ? "OPENED" : "refused");

  const auto start = std::chrono::steady_clock::now();
  const int nFound = CreatePortDevice()->FindHolder(pts);
  std::printf("one scan of /proc:          %8.1f ms (holder %s)\n", MsSince(start),
              nFound == holder ? "found" : "MISSED");

  waiters.push_back(holder);
  for (pid_t pid : waiters) kill(pid, SIGTERM);
  for (pid_t pid : waiters) waitpid(pid, nullptr, 0);
  return 0;
}
