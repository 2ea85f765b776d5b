#include "platform/system/ExitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>

namespace {

constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int SIGNAL_COUNT = sizeof SIGNALS / sizeof SIGNALS[0];

volatile std::sig_atomic_t g_nWriteFd = -1;
volatile std::sig_atomic_t g_bPending = 0;
void (*volatile g_pfnLastGasp)() = nullptr;
struct sigaction g_oldActions[SIGNAL_COUNT] = {};
bool g_bHandled[SIGNAL_COUNT] = {};

// Who asked to end, and when. Only the handler touches the pending one, and
// its mask holds all three signals: no run of it cuts into another.
struct Request {
  int nSig;
  pid_t nSender;  // the process that sent it; 0 for the kernel (keys at a terminal)
  long nAtMs;
};
Request g_first = {};

long NowMs() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

Request RequestOf(int nSig, const siginfo_t* pInfo) {
  const bool bSentByProcess = pInfo != nullptr && pInfo->si_code == SI_USER && pInfo->si_pid != 0;
  return {nSig, bSentByProcess ? pInfo->si_pid : 0, NowMs()};
}

bool SameRequest(const Request& first, const Request& again) {
  return again.nSender != 0 && again.nSig == first.nSig && again.nSender == first.nSender &&
         again.nAtMs - first.nAtMs < EXIT_SIGNAL_REPEAT_MS;
}

extern "C" void OnExitSignal(int nSig, siginfo_t* pInfo, void* /*pContext*/) {
  const int nSavedErrno = errno;
  const Request request = RequestOf(nSig, pInfo);
  if (g_bPending != 0 && SameRequest(g_first, request)) {
    // The pending request, delivered twice (see EXIT_SIGNAL_REPEAT_MS).
  } else if (g_bPending != 0 || g_nWriteFd < 0) {
    // Asked twice: the clean way takes too long for the user. End as the
    // signal would have, after the front end has tidied what it must.
    if (g_pfnLastGasp != nullptr) g_pfnLastGasp();
    signal(nSig, SIG_DFL);
    raise(nSig);  // blocked while we run: delivered once we return
  } else {
    g_first = request;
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
    action.sa_sigaction = OnExitSignal;
    // Each of them waits while the handler runs for another: one request at a time.
    sigemptyset(&action.sa_mask);
    for (const int nOther : SIGNALS) sigaddset(&action.sa_mask, nOther);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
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
