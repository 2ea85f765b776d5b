// The window's message loop on Windows. The session's messages wait in our
// own queue; the thread's Win32 queue carries painting and input, which the
// window turns into posted messages. A wait sleeps in
// MsgWaitForMultipleObjects until a post (an event), Win32 input or the next
// window timer; while the session pumps, keyboard messages go through the
// dialog manager of the update window (IsDialogMessage), Esc excepted: the
// session has its own rules for it. The default button follows the focus,
// so that Enter acts on the button that shows it.
#pragma once

#include "platform/loop/MessageLoop.h"
#include "platform/loop/MessageQueue.h"

class CWin32MessageLoop final : public IMessageLoop {
 public:
  CWin32MessageLoop();
  ~CWin32MessageLoop() override;
  CWin32MessageLoop(const CWin32MessageLoop&) = delete;
  CWin32MessageLoop& operator=(const CWin32MessageLoop&) = delete;

  void PostMessage(const Message& msg) override;
  bool PeekMessage(Message& msg) override;
  void WaitMessage() override;
  bool SetTimer(UINT nId, UINT nPeriodMs) override;
  void KillTimer(UINT nId) override;

  // The window whose dialog manager takes the keys; null for none.
  void SetDialog(void* hDialog) { m_hDialog = hDialog; }

 private:
  void PumpSystemMessages();
  void SyncDefaultButton(void* hDialog);

  CMessageQueue m_queue;
  void* m_hWake = nullptr;       // an auto-reset event: a post from another thread
  void* m_hDialog = nullptr;     // HWND
  void* m_hLastFocus = nullptr;  // HWND: where the focus was when the default button last followed it
};
