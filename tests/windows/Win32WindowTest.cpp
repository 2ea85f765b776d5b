// The native window's own dialogs under Wine on a virtual display: dialog
// 102's caption style and the port chooser showing a long name whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/DialogTemplates.h"
#include "res/Resource.h"
#include "ui/win32/Win32MessageLoop.h"
#include "ui/win32/Win32PortChooser.h"
#include "ui/win32/Win32UpdateView.h"

#include "platform/system/Win32.h"

namespace {

// Dialog 102 as its template gives it: a caption, the system menu, a modal
// frame; no minimise or maximise box.
TEST(Win32WindowTest, UpdateDialogHasNoMinimiseOrMaximiseBox) {
  CWin32MessageLoop loop;
  CWin32UpdateView view(loop);
  view.Create();
  const HWND hDialog = FindWindowA(nullptr, "Update");
  ASSERT_NE(hDialog, nullptr);
  const auto style = static_cast<DWORD>(GetWindowLongA(hDialog, GWL_STYLE));
  EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0U);
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), static_cast<DWORD>(WS_CAPTION | WS_SYSMENU));
  view.Destroy();
}

// What the chooser showed, taken while it runs.
struct Shown {
  int nTextWidth = 0;   // pixels the longest name needs in the box's font
  int nComboWidth = 0;  // the closed box's inner width
  int nListWidth = 0;   // the open list's width
  bool bButtonsInside = false;
};
Shown g_shown;
std::string g_longest;

void CALLBACK InspectChooser(HWND /*hWnd*/, UINT /*nMsg*/, UINT_PTR nId, DWORD /*dwTime*/) {
  const HWND hDialog = FindWindowA(nullptr, dlg::PORT_CAPTION);
  if (hDialog == nullptr) return;
  KillTimer(nullptr, nId);
  const HWND hCombo = GetDlgItem(hDialog, IDC_PORT_COMBO);
  const HDC hdc = GetDC(hCombo);
  const auto hFont = reinterpret_cast<HFONT>(SendMessageA(hCombo, WM_GETFONT, 0, 0));
  const HGDIOBJ hOld = SelectObject(hdc, hFont);
  SIZE size = {};
  GetTextExtentPoint32A(hdc, g_longest.c_str(), static_cast<int>(g_longest.size()), &size);
  SelectObject(hdc, hOld);
  ReleaseDC(hCombo, hdc);
  RECT client = {};
  GetClientRect(hCombo, &client);
  g_shown.nTextWidth = size.cx;
  g_shown.nComboWidth = client.right - GetSystemMetrics(SM_CXVSCROLL);
  g_shown.nListWidth = static_cast<int>(SendMessageA(hCombo, CB_GETDROPPEDWIDTH, 0, 0));
  RECT dialog = {};
  RECT cancel = {};
  GetClientRect(hDialog, &dialog);
  GetWindowRect(GetDlgItem(hDialog, IDCANCEL), &cancel);
  MapWindowPoints(nullptr, hDialog, reinterpret_cast<POINT*>(&cancel), 2);
  g_shown.bButtonsInside = cancel.right <= dialog.right && cancel.left > dialog.right / 2;
  PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
}

TEST(Win32WindowTest, ChooserShowsALongNameWhole) {
  g_longest = "Network port rfc2217://serial-server-workshop-3.production.example.internal:4001 (COM12)";
  const std::vector<std::string> entries = {"Communication Port (COM1)", g_longest};
  g_shown = {};
  const UINT_PTR nTimer = SetTimer(nullptr, 0, 100, InspectChooser);
  ASSERT_NE(nTimer, 0U);
  EXPECT_EQ(RunPortChooser(nullptr, entries, 1), -1);
  EXPECT_GT(g_shown.nTextWidth, 0);
  EXPECT_GE(g_shown.nComboWidth, g_shown.nTextWidth);
  EXPECT_GE(g_shown.nListWidth, g_shown.nTextWidth);
  EXPECT_TRUE(g_shown.bButtonsInside);
}

}  // namespace
