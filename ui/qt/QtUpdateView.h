// The update view as a Qt window.
#pragma once

#include <memory>

#include "platform/loop/MessageLoop.h"
#include "session/UpdateView.h"

class CUpdateWindow;

class CQtUpdateView final : public IUpdateView {
 public:
  // Input from the window is posted to loop. Needs the QApplication.
  explicit CQtUpdateView(IMessageLoop& loop);
  ~CQtUpdateView() override;
  CQtUpdateView(const CQtUpdateView&) = delete;
  CQtUpdateView& operator=(const CQtUpdateView&) = delete;

  void Create() override;
  void Show() override;
  void Destroy() override;
  bool IsVisible() const override;

  void SetTitle(const std::string& title) override;
  void SetIcon(UINT nIconId) override;
  void SetStatusFont(const FontDesc& font) override;
  void SetStatus(const std::string& text, const StatusFigures& figures) override;
  void EnableButton(int nId, bool bEnable) override;
  void FocusButton(int nId) override;
  void FocusWindow() override;

  int MessageBox(const std::string& text, const std::string& caption, UINT nType) override;
  int ChoosePort(const std::vector<std::string>& entries, int nSel) override;

  void SetWaitCursor(bool bWait) override;
  void Beep(UINT nType) override;

  // A request to end from outside (a signal): ends the program as Exit
  // does. A running attempt is aborted first, an open box or chooser gets
  // its safe answer, and Exit follows once the session is idle again.
  void RequestExit();

  // The window between Create and Destroy, else nullptr.
  CUpdateWindow* Window() const { return m_pWindow.get(); }

 private:
  IMessageLoop& m_loop;
  std::unique_ptr<CUpdateWindow> m_pWindow;
  bool IsIdle() const;

  bool m_bWaitCursor = false;
  bool m_bEnding = false;  // a request to end came: answer everything for it
};
