// Ctrl-C, SIGTERM and SIGHUP as a request to end the program cleanly: the
// first one only writes to a pipe that the front end watches, so the update
// winds down as Exit would end it and the port is closed on the way out. A
// second one while the first is pending ends the process at once, after the
// front end's last gasp (the console puts its terminal back).
#pragma once

#include "platform/system/Message.h"

// The same signal sent again by the same process within this time is the
// pending request delivered twice, not a second one: timeout(1) signals the
// program and then its process group, which holds the program too. Keys
// typed at a terminal (Ctrl-C) come from the kernel and always count. POSIX.
inline constexpr long EXIT_SIGNAL_REPEAT_MS = 1000;

class CExitSignals {
 public:
  CExitSignals() = default;
  CExitSignals(const CExitSignals&) = delete;
  CExitSignals& operator=(const CExitSignals&) = delete;
  ~CExitSignals() { Remove(); }

  // One instance per process at a time; false when the pipe cannot be made.
  // A signal that was ignored when we came (nohup) stays ignored.
  // pfnLastGasp runs in the signal handler before a second signal ends the
  // process, so it must be async-signal-safe.
  bool Install(void (*pfnLastGasp)() = nullptr);
  void Remove();

  // Readable once a signal came; -1 while not installed.
  int ReadFd() const { return m_fdRead; }

  // Takes what the pipe holds; true when a signal had come.
  static bool Take(int fd);

 private:
  int m_fdRead = -1;
};

// Whether a request to end came and is still pending: a wait outside the
// front end's loop (a lock) gives up at once. POSIX only.
bool ExitSignalPending();

// What a request to end posts, as the Exit button would end the program:
// Exit while it is enabled (it aborts a running attempt), else Esc, the way
// to abort programming. Once the session is idle again, post Exit.
Message ExitRequestMessage(bool bExitEnabled);
