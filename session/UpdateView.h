// The update view seam: what the update window shows and asks of a person.
// The Qt window, the native Windows dialog, the console and the tests'
// scripted view implement it.
//
// A view never calls back into the session: buttons, keys and closing the
// window reach the session as messages posted to its message loop
// (WM_COMMAND with IDOK or IDCANCEL, WM_KEYDOWN with VK_RETURN or VK_ESCAPE).
// Enter on a focused button is that button's WM_COMMAND: only the view knows
// where the focus is; a bare VK_RETURN means the default button, Next.
#pragma once

#include <string>
#include <vector>

#include "platform/system/Types.h"

// Message box styles and answers, as the session asks for them.
inline constexpr UINT MB_OK = 0x00;
inline constexpr UINT MB_OKCANCEL = 0x01;  // Cancel is the default answer
inline constexpr UINT MB_RETRYCANCEL = 0x05;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_BUTTONS_MASK = 0x0F;
inline constexpr UINT MB_ICON_MASK = 0xF0;

// What a status stands for beside its text, so that a view can draw it its
// own way (a progress bar, a colour) without reading the text back.
enum class StatusKind { Plain, Progress, Success };
struct StatusFigures {
  StatusKind kind = StatusKind::Plain;
  int nDone = 0;     // progress: bytes sent so far
  int nTotal = 0;    // progress: bytes to program
  int nPercent = 0;  // progress: 0 to 100
};

// The font the window asks for its status text.
struct FontDesc {
  int nHeight = 0;  // pixels
  int nWeight = 0;  // 400 normal, 700 bold
  std::string face;
};

class IUpdateView {
 public:
  virtual ~IUpdateView() = default;

  // Builds the window of dialog 102, hidden; Show makes it visible and
  // Destroy takes it away.
  virtual void Create() = 0;
  virtual void Show() = 0;
  virtual void Destroy() = 0;
  virtual bool IsVisible() const = 0;

  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetIcon(UINT nIconId) = 0;
  virtual void SetStatusFont(const FontDesc& font) = 0;
  // Shows text, whose lines end in "\r\n", as the status; figures say what
  // it stands for. A view shows the text as it stands or, where it draws a
  // status its own way, from the figures alone.
  virtual void SetStatus(const std::string& text, const StatusFigures& figures) = 0;
  void SetStatusText(const std::string& text) { SetStatus(text, StatusFigures{}); }
  virtual void EnableButton(int nId, bool bEnable) = 0;  // IDOK: Next, IDCANCEL: Exit
  virtual void FocusButton(int nId) = 0;
  // Gives the window itself the keyboard focus (programming: no button can
  // take it, and Esc must reach the window).
  virtual void FocusWindow() = 0;

  // Shows a modal message box; returns the button chosen (IDOK, IDCANCEL or
  // IDRETRY). A box that cannot be asked (a script's run) answers Cancel, or
  // OK when OK is its only button. nType combines one MB_ button set and one
  // MB_ICON.
  virtual int MessageBox(const std::string& text, const std::string& caption, UINT nType) = 0;
  // Lets the user pick one of entries, nSel preselected (-1: none); returns
  // the chosen index, or -1 when the user cancelled.
  virtual int ChoosePort(const std::vector<std::string>& entries, int nSel) = 0;

  virtual void SetWaitCursor(bool bWait) = 0;
  virtual void Beep(UINT nType) = 0;
};
