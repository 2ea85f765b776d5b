// The window's message loop on the Qt event loop of the GUI thread. Messages
// wait in our own queue; Qt only wakes the thread. While the session peeks or
// waits, Qt keeps painting and takes input, which the window turns into posted
// messages.
#pragma once

#include <atomic>
#include <memory>

#include "platform/loop/MessageLoop.h"
#include "platform/loop/MessageQueue.h"

class QObject;
class QTimer;

class CQtMessageLoop final : public IMessageLoop {
 public:
  // Needs the QApplication; construct it on the GUI thread.
  CQtMessageLoop();
  ~CQtMessageLoop() override;
  CQtMessageLoop(const CQtMessageLoop&) = delete;
  CQtMessageLoop& operator=(const CQtMessageLoop&) = delete;

  void PostMessage(const Message& msg) override;
  bool PeekMessage(Message& msg) override;
  void WaitMessage() override;
  bool SetTimer(UINT nId, UINT nPeriodMs) override;
  void KillTimer(UINT nId) override;

 private:
  class CWaker;

  CMessageQueue m_queue;
  std::atomic<bool> m_bWakePending = false;  // a wake event is on its way to the GUI thread
  std::unique_ptr<CWaker> m_pWaker;
  std::unique_ptr<QTimer> m_pDeadline;  // wakes a wait at the next timer deadline
};
