#include "ui/console/RawTerminal.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// One saved state for the whole process: the signal handler reads it.
volatile std::sig_atomic_t g_nRawFd = -1;
termios g_saved{};
struct sigaction g_oldActions[kSignalCount] = {};
bool g_bHandled[kSignalCount] = {};
bool g_bAtExit = false;

void RestoreSaved() {
  if (g_nRawFd >= 0) tcsetattr(g_nRawFd, TCSANOW, &g_saved);
}

// Puts the terminal back, then lets the signal do what it did before we
// came: the handler of before, or ending the process.
extern "C" void OnEndSignal(int nSig) {
  const int nSavedErrno = errno;
  RestoreSaved();
  for (int i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] == nSig) sigaction(nSig, &g_oldActions[i], nullptr);
  }
  raise(nSig);  // blocked while we run: delivered once we return
  errno = nSavedErrno;
}

extern "C" void RestoreAtExit() { RestoreSaved(); }

void InstallHandlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction old {};
    sigaction(kSignals[i], nullptr, &old);
    // An ignored signal (nohup) stays ignored.
    g_bHandled[i] = old.sa_handler != SIG_IGN;
    if (!g_bHandled[i]) continue;
    g_oldActions[i] = old;
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    sigaction(kSignals[i], &action, nullptr);
  }
}

void RemoveHandlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    if (g_bHandled[i]) sigaction(kSignals[i], &g_oldActions[i], nullptr);
    g_bHandled[i] = false;
  }
}

}  // namespace

bool CRawTerminal::Enter(int fd) {
  if (m_fd >= 0) return true;
  if (g_nRawFd >= 0 || fd < 0 || isatty(fd) != 1) return false;
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return false;
  termios raw = saved;
  // Single keys without echo; Ctrl-C and Ctrl-Z come as bytes. Output keeps
  // its processing so that "\n" still starts a fresh line.
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  g_saved = saved;
  g_nRawFd = fd;
  InstallHandlers();
  if (!g_bAtExit) g_bAtExit = std::atexit(RestoreAtExit) == 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    RemoveHandlers();
    g_nRawFd = -1;
    return false;
  }
  m_fd = fd;
  return true;
}

void CRawTerminal::Leave() {
  if (m_fd < 0) return;
  // Restored before the handlers go: a signal in between restores once more.
  tcsetattr(m_fd, TCSANOW, &g_saved);
  RemoveHandlers();
  g_nRawFd = -1;
  m_fd = -1;
}

void CRawTerminal::DropTypeahead() const {
  if (m_fd >= 0) tcflush(m_fd, TCIFLUSH);
}
