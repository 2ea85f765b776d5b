#include "platform/ExitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace {

constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int SIGNAL_COUNT = sizeof SIGNALS / sizeof SIGNALS[0];

volatile std::sig_atomic_t g_nWriteFd = -1;
volatile std::sig_atomic_t g_bPending = 0;
void (*volatile g_pfnLastGasp)() = nullptr;
struct sigaction g_oldActions[SIGNAL_COUNT] = {};
bool g_bHandled[SIGNAL_COUNT] = {};

extern "C" void OnExitSignal(int nSig) {
  const int nSavedErrno = errno;
  if (g_bPending != 0 || g_nWriteFd < 0) {
    // Asked twice: the clean way takes too long for the user. End as the
    // signal would have, after the front end has tidied what it must.
    if (g_pfnLastGasp != nullptr) g_pfnLastGasp();
    signal(nSig, SIG_DFL);
    raise(nSig);  // blocked while we run: delivered once we return
  } else {
    g_bPending = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(g_nWriteFd, &byte, 1);
  }
  errno = nSavedErrno;
}

bool MakePipe(int& fdRead, int& fdWrite) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  fdRead = fds[0];
  fdWrite = fds[1];
  return true;
}

}  // namespace

bool CExitSignals::Install(void (*pfnLastGasp)()) {
  if (m_fdRead >= 0) return true;
  if (g_nWriteFd >= 0) return false;
  int fdWrite = -1;
  if (!MakePipe(m_fdRead, fdWrite)) return false;
  g_pfnLastGasp = pfnLastGasp;
  g_nWriteFd = fdWrite;
  g_bPending = 0;
  for (int i = 0; i < SIGNAL_COUNT; ++i) {
    struct sigaction old {};
    sigaction(SIGNALS[i], nullptr, &old);
    g_bHandled[i] = old.sa_handler != SIG_IGN;
    if (!g_bHandled[i]) continue;
    g_oldActions[i] = old;
    struct sigaction action {};
    action.sa_handler = OnExitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGNALS[i], &action, nullptr);
  }
  return true;
}

void CExitSignals::Remove() {
  if (m_fdRead < 0) return;
  for (int i = 0; i < SIGNAL_COUNT; ++i) {
    if (g_bHandled[i]) sigaction(SIGNALS[i], &g_oldActions[i], nullptr);
    g_bHandled[i] = false;
  }
  const int fdWrite = g_nWriteFd;
  g_nWriteFd = -1;
  close(fdWrite);
  close(m_fdRead);
  m_fdRead = -1;
}

bool CExitSignals::Take(int fd) {
  // One read: whatever it leaves wakes the watcher again, and a second
  // request to end changes nothing.
  std::array<char, 16> buffer{};
  return read(fd, buffer.data(), buffer.size()) > 0;
}

bool ExitSignalPending() { return g_bPending != 0; }

Message ExitRequestMessage(bool bExitEnabled) {
  if (bExitEnabled) return Message{WM_COMMAND, static_cast<WPARAM>(IDCANCEL), 0};
  return Message{WM_KEYDOWN, VK_ESCAPE, 0};
}
