#include "ui/win32/Win32UpdateView.h"

#include "platform/system/ExitSignals.h"
#include "res/DialogTemplates.h"
#include "res/Resource.h"
#include "ui/win32/DialogTemplate.h"
#include "ui/win32/Win32PortChooser.h"

#include "platform/system/Win32.h"

namespace {

constexpr const char* VIEW_PROPERTY = "kelvora.view";

constexpr int BASE_DPI = 96;  // the DPI that font heights in pixels are given for

HWND AsWindow(void* h) { return static_cast<HWND>(h); }

// The DPI of the window's monitor (Windows 10 and later), else the system's.
UINT WindowDpi(HWND hWindow) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto pfnGetDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  if (pfnGetDpiForWindow != nullptr) {
    const UINT nDpi = pfnGetDpiForWindow(hWindow);
    if (nDpi != 0) return nDpi;
  }
  const HDC hdc = GetDC(hWindow);
  const int nDpi = hdc != nullptr ? GetDeviceCaps(hdc, LOGPIXELSY) : BASE_DPI;
  if (hdc != nullptr) ReleaseDC(hWindow, hdc);
  return static_cast<UINT>(nDpi > 0 ? nDpi : BASE_DPI);
}

INT_PTR CALLBACK UpdateDialogProc(HWND hDialog, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  if (nMsg == WM_INITDIALOG) {
    SetPropA(hDialog, VIEW_PROPERTY, reinterpret_cast<HANDLE>(lParam));
    return TRUE;
  }
  auto* pView = static_cast<CWin32UpdateView*>(GetPropA(hDialog, VIEW_PROPERTY));
  return pView != nullptr && pView->OnDialogMessage(nMsg, wParam, lParam) ? TRUE : FALSE;
}

// Dialog 102: Next (default, disabled until the session is ready), Exit and
// the status text, centred, sunken, with a border. A caption, the system
// menu and a modal frame: no minimise or maximise box.
CDialogTemplate UpdateTemplate() {
  CDialogTemplate dialog(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, WS_EX_APPWINDOW,
                         dlg::UPDATE_DIALOG, "Update");
  dialog.Add(CDialogTemplate::BUTTON, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_DISABLED, dlg::UPDATE_NEXT);
  dialog.Add(CDialogTemplate::BUTTON, BS_PUSHBUTTON | WS_TABSTOP, dlg::UPDATE_EXIT);
  dialog.Add(CDialogTemplate::STATIC, SS_CENTER | SS_SUNKEN | WS_BORDER | WS_GROUP, dlg::UPDATE_STATUS);
  return dialog;
}

}  // namespace

CWin32UpdateView::CWin32UpdateView(CWin32MessageLoop& loop) : m_loop(loop) {}

CWin32UpdateView::~CWin32UpdateView() {
  Destroy();
  if (m_hFont != nullptr) DeleteObject(m_hFont);
}

void CWin32UpdateView::Create() {
  if (m_hDialog != nullptr) return;
  const CDialogTemplate dialog = UpdateTemplate();
  m_hDialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), static_cast<LPCDLGTEMPLATEA>(dialog.Data()),
                                         nullptr, UpdateDialogProc, reinterpret_cast<LPARAM>(this));
  m_loop.SetDialog(m_hDialog);
  // Asked to end before there was a window: end before an attempt begins.
  if (m_bEnding) m_loop.PostMessage(ExitRequestMessage(true));
}

void CWin32UpdateView::Show() {
  if (m_hDialog == nullptr) return;
  ShowWindow(AsWindow(m_hDialog), SW_SHOW);
  FocusWindow();
}

// Active, and with the keyboard focus on the dialog itself, so that its keys
// (Esc while programming) reach the session whatever button gets disabled.
void CWin32UpdateView::FocusWindow() {
  if (m_hDialog == nullptr) return;
  SetForegroundWindow(AsWindow(m_hDialog));
  SetActiveWindow(AsWindow(m_hDialog));
  SetFocus(AsWindow(m_hDialog));
}

void CWin32UpdateView::Destroy() {
  SetWaitCursor(false);
  if (m_hDialog == nullptr) return;
  m_loop.SetDialog(nullptr);
  RemovePropA(AsWindow(m_hDialog), VIEW_PROPERTY);
  DestroyWindow(AsWindow(m_hDialog));
  m_hDialog = nullptr;
}

bool CWin32UpdateView::IsVisible() const { return m_hDialog != nullptr && IsWindowVisible(AsWindow(m_hDialog)); }

void CWin32UpdateView::SetTitle(const std::string& title) {
  if (m_hDialog != nullptr) SetWindowTextA(AsWindow(m_hDialog), title.c_str());
}

void CWin32UpdateView::SetIcon(UINT nIconId) {
  if (m_hDialog == nullptr) return;
  const HINSTANCE hInstance = GetModuleHandleA(nullptr);
  const auto* pszId = MAKEINTRESOURCEA(nIconId);
  m_hIcon = LoadImageA(hInstance, pszId, IMAGE_ICON, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0);
  m_hIconSmall =
      LoadImageA(hInstance, pszId, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0);
  if (m_hIcon != nullptr) SendMessageA(AsWindow(m_hDialog), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  // The task bar and the caption show the small one.
  if (m_hIconSmall != nullptr) {
    SendMessageA(AsWindow(m_hDialog), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIconSmall));
  }
}

void CWin32UpdateView::SetStatusFont(const FontDesc& font) {
  if (m_hDialog == nullptr) return;
  m_statusFont = font;
  LOGFONTA logFont = {};
  // The height is in pixels at 96 dpi; the window's monitor may have more.
  logFont.lfHeight = MulDiv(font.nHeight, static_cast<int>(WindowDpi(AsWindow(m_hDialog))), BASE_DPI);
  logFont.lfWeight = font.nWeight;
  lstrcpynA(logFont.lfFaceName, font.face.c_str(), LF_FACESIZE);
  const HFONT hFont = CreateFontIndirectA(&logFont);
  if (hFont == nullptr) return;
  SendMessageA(static_cast<HWND>(Control(IDC_STATUS)), WM_SETFONT, reinterpret_cast<WPARAM>(hFont), TRUE);
  if (m_hFont != nullptr) DeleteObject(m_hFont);
  m_hFont = hFont;
}

void CWin32UpdateView::SetStatus(const std::string& text, const StatusFigures& /*figures*/) {
  if (m_hDialog != nullptr) SetDlgItemTextA(AsWindow(m_hDialog), IDC_STATUS, text.c_str());
}

void CWin32UpdateView::EnableButton(int nId, bool bEnable) {
  const HWND hButton = static_cast<HWND>(Control(nId));
  if (hButton == nullptr) return;
  const bool bWasIdle = IsIdle();
  // A disabled control drops the keyboard focus, and with it every key the
  // window would get: the dialog takes it first.
  if (!bEnable && GetFocus() == hButton) SetFocus(AsWindow(m_hDialog));
  EnableWindow(hButton, bEnable ? TRUE : FALSE);
  // The aborted attempt has wound down: now Exit ends the program.
  if (m_bEnding && !bWasIdle && IsIdle()) m_loop.PostMessage(ExitRequestMessage(true));
}

void CWin32UpdateView::FocusButton(int nId) {
  const HWND hButton = static_cast<HWND>(Control(nId));
  if (hButton != nullptr) SendMessageA(AsWindow(m_hDialog), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hButton), TRUE);
}

int CWin32UpdateView::MessageBox(const std::string& text, const std::string& caption, UINT nType) {
  if (m_bEnding) return (nType & MB_BUTTONS_MASK) == MB_OK ? IDOK : IDCANCEL;
  return MessageBoxA(AsWindow(m_hDialog), text.c_str(), caption.c_str(), nType | MB_SETFOREGROUND);
}

int CWin32UpdateView::ChoosePort(const std::vector<std::string>& entries, int nSel) {
  if (m_bEnding) return -1;
  return RunPortChooser(m_hDialog, entries, nSel);
}

void CWin32UpdateView::SetWaitCursor(bool bWait) {
  if (bWait == m_bWaitCursor) return;
  m_bWaitCursor = bWait;
  SetCursor(LoadCursorA(nullptr, bWait ? IDC_WAIT : IDC_ARROW));
}

void CWin32UpdateView::Beep(UINT nType) { MessageBeep(nType); }

void CWin32UpdateView::RequestExit() {
  if (m_bEnding) return;
  m_bEnding = true;
  if (m_hDialog == nullptr) return;
  const HWND hExit = static_cast<HWND>(Control(IDCANCEL));
  m_loop.PostMessage(ExitRequestMessage(hExit != nullptr && IsWindowEnabled(hExit)));
}

bool CWin32UpdateView::OnDialogMessage(UINT nMsg, WPARAM wParam, LPARAM /*lParam*/) {
  switch (nMsg) {
    case WM_COMMAND:
      // Buttons and Enter (the dialog manager's default or focused button).
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        m_loop.PostMessage(Message{WM_COMMAND, LOWORD(wParam), 0});
        return true;
      }
      return false;
    case WM_CLOSE:
      // The close box asks; the session answers, perhaps after a running
      // update has wound down.
      m_loop.PostMessage(Message{WM_COMMAND, static_cast<WPARAM>(IDCANCEL), 0});
      return true;
    case WM_QUERYENDSESSION:
      SetWindowLongPtrA(AsWindow(m_hDialog), DWLP_MSGRESULT, TRUE);
      return true;
    case WM_ENDSESSION:
      if (wParam != 0) RequestExit();
      return true;
    case WM_DPICHANGED:
      // The system scales the dialog and its own fonts; the status font is ours.
      if (m_hFont != nullptr) SetStatusFont(FontDesc(m_statusFont));
      return false;
    case WM_SETCURSOR:
      if (!m_bWaitCursor) return false;
      SetCursor(LoadCursorA(nullptr, IDC_WAIT));
      SetWindowLongPtrA(AsWindow(m_hDialog), DWLP_MSGRESULT, TRUE);
      return true;
    default:
      return false;
  }
}

bool CWin32UpdateView::IsIdle() const {
  const HWND hNext = static_cast<HWND>(Control(IDOK));
  const HWND hExit = static_cast<HWND>(Control(IDCANCEL));
  return hNext != nullptr && hExit != nullptr && IsWindowEnabled(hNext) && IsWindowEnabled(hExit);
}

void* CWin32UpdateView::Control(int nId) const {
  return m_hDialog != nullptr ? GetDlgItem(AsWindow(m_hDialog), nId) : nullptr;
}
