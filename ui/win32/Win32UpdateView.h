// The update window on Windows: dialog 102 built in memory, a modeless
// dialog whose buttons, close box and keys reach the session as posted
// messages; message boxes and the port chooser (dialog 142) as the system's
// own modal dialogs.
#pragma once

#include <string>
#include <vector>

#include "session/UpdateView.h"
#include "ui/win32/Win32MessageLoop.h"

class CWin32UpdateView final : public IUpdateView {
 public:
  explicit CWin32UpdateView(CWin32MessageLoop& loop);
  ~CWin32UpdateView() override;
  CWin32UpdateView(const CWin32UpdateView&) = delete;
  CWin32UpdateView& operator=(const CWin32UpdateView&) = delete;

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
  // Gives the update window the keyboard focus.
  void FocusWindow() override;

  int MessageBox(const std::string& text, const std::string& caption, UINT nType) override;
  int ChoosePort(const std::vector<std::string>& entries, int nSel) override;

  void SetWaitCursor(bool bWait) override;
  void Beep(UINT nType) override;

  // Logging off or shutting down: ends the program as Exit would, from
  // wherever it is (an abort where the window would abort, then Exit).
  void RequestExit();
  // The dialog's window procedure, for the messages it handles itself.
  bool OnDialogMessage(UINT nMsg, WPARAM wParam, LPARAM lParam);

 private:
  bool IsIdle() const;
  void* Control(int nId) const;

  CWin32MessageLoop& m_loop;
  void* m_hDialog = nullptr;  // HWND
  void* m_hFont = nullptr;    // HFONT of the status text
  FontDesc m_statusFont;      // made again when the window moves to a monitor of another DPI
  void* m_hIcon = nullptr;    // HICON
  void* m_hIconSmall = nullptr;
  bool m_bWaitCursor = false;
  bool m_bEnding = false;  // asked to end: boxes answer themselves with their safe choice
};
