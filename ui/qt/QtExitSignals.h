// Ctrl-C, SIGTERM and SIGHUP for the window: the pipe of CExitSignals
// watched by the Qt event loop, so a signal reaches the window as a request
// to end, in whatever event loop runs (a box's own included).
#pragma once

#include <functional>
#include <memory>

#include "platform/system/ExitSignals.h"

class QSocketNotifier;

class CQtExitSignals {
 public:
  // onExit runs on the GUI thread, once per signal. Needs the QApplication.
  explicit CQtExitSignals(std::function<void()> onExit);
  ~CQtExitSignals();
  CQtExitSignals(const CQtExitSignals&) = delete;
  CQtExitSignals& operator=(const CQtExitSignals&) = delete;

  // False when the signals could not be caught (another owner holds them).
  bool Active() const { return m_pNotifier != nullptr; }

 private:
  CExitSignals m_signals;
  std::unique_ptr<QSocketNotifier> m_pNotifier;
  std::function<void()> m_onExit;
};
