#include "ui/win32/Win32PortChooser.h"

#include <algorithm>

#include "res/DialogTemplates.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "ui/win32/DialogTemplate.h"

#include "platform/system/Win32.h"

namespace {

struct Chooser {
  const std::vector<std::string>* pEntries;
  int nSel;
  int nChosen = -1;
};

constexpr const char* CHOOSER_PROPERTY = "kelvora.chooser";
constexpr int IDC_PORT_GROUP = 1017;  // the group box, given an id so that it can grow with the box
constexpr int GROUP_MARGIN = 11;      // dialog units between the prompt and the group box's right edge

// The prompt reaches across the group box: at its template width the
// system's fonts (Wine's among them) wrap "process:" onto a line the label
// cannot show.
dlg::ControlTemplate WholePrompt() {
  dlg::ControlTemplate prompt = dlg::PORT_PROMPT;
  prompt.rect.cx = dlg::PORT_GROUP.rect.x + dlg::PORT_GROUP.rect.cx - GROUP_MARGIN - prompt.rect.x;
  return prompt;
}

// Dialog 142: caption and modal frame, no system menu, so no close box.
CDialogTemplate PortTemplate() {
  CDialogTemplate dialog(WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER, 0, dlg::PORT_DIALOG, dlg::PORT_CAPTION);
  dlg::ControlTemplate group = dlg::PORT_GROUP;
  group.nId = IDC_PORT_GROUP;
  dialog.Add(CDialogTemplate::BUTTON, BS_GROUPBOX, group);
  dialog.Add(CDialogTemplate::STATIC, SS_LEFT, WholePrompt());
  dialog.Add(CDialogTemplate::STATIC, SS_RIGHT, dlg::PORT_LABEL);
  dialog.Add(CDialogTemplate::COMBOBOX, CBS_DROPDOWNLIST | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, dlg::PORT_COMBO);
  dialog.Add(CDialogTemplate::BUTTON, BS_DEFPUSHBUTTON | WS_TABSTOP, dlg::PORT_OK);
  dialog.Add(CDialogTemplate::BUTTON, BS_PUSHBUTTON | WS_TABSTOP, dlg::PORT_CANCEL);
  return dialog;
}

void Fill(HWND hDialog, const Chooser& chooser) {
  const HWND hCombo = GetDlgItem(hDialog, IDC_PORT_COMBO);
  for (const std::string& entry : *chooser.pEntries) {
    SendMessageA(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  }
  // An index past the end selects nothing.
  SendMessageA(hCombo, CB_SETCURSEL, static_cast<WPARAM>(chooser.nSel), 0);
}

// Width in pixels that the closed box needs to show text whole: the text in
// the box's font, the drop-down button and the edges.
int NeededComboWidth(HWND hCombo, const std::string& text) {
  const HDC hdc = GetDC(hCombo);
  if (hdc == nullptr) return 0;
  const auto hFont = reinterpret_cast<HFONT>(SendMessageA(hCombo, WM_GETFONT, 0, 0));
  const HGDIOBJ hOld = hFont != nullptr ? SelectObject(hdc, hFont) : nullptr;
  SIZE size = {};
  GetTextExtentPoint32A(hdc, text.c_str(), static_cast<int>(text.size()), &size);
  if (hOld != nullptr) SelectObject(hdc, hOld);
  ReleaseDC(hCombo, hdc);
  constexpr int EDGES = 10;  // pixels: the box's border and the text's margins
  return size.cx + GetSystemMetrics(SM_CXVSCROLL) + EDGES;
}

void Widen(HWND hDialog, int nId, int nBy, bool bMove) {
  const HWND hControl = GetDlgItem(hDialog, nId);
  RECT rect = {};
  if (hControl == nullptr || !GetWindowRect(hControl, &rect)) return;
  MapWindowPoints(nullptr, hDialog, reinterpret_cast<POINT*>(&rect), 2);
  const int x = rect.left + (bMove ? nBy : 0);
  const int cx = rect.right - rect.left + (bMove ? 0 : nBy);
  SetWindowPos(hControl, nullptr, x, rect.top, cx, rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A long network address as a port's name would be cut in the closed box:
// the dialog grows to the right as far as the screen lets it, its group box
// and the box with it, the buttons keep their place at the right edge; the
// open list is made as wide as its longest entry.
void FitLongestEntry(HWND hDialog, const Chooser& chooser) {
  const HWND hCombo = GetDlgItem(hDialog, IDC_PORT_COMBO);
  int nNeeded = 0;
  for (const std::string& entry : *chooser.pEntries) nNeeded = std::max(nNeeded, NeededComboWidth(hCombo, entry));
  RECT combo = {};
  RECT dialog = {};
  if (hCombo == nullptr || !GetWindowRect(hCombo, &combo) || !GetWindowRect(hDialog, &dialog)) return;
  SendMessageA(hCombo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(nNeeded), 0);
  RECT work = {};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const auto nRoom = static_cast<int>((work.right - work.left) - (dialog.right - dialog.left));
  const int nBy = std::min(nNeeded - static_cast<int>(combo.right - combo.left), nRoom);
  if (nBy <= 0) return;
  Widen(hDialog, IDC_PORT_COMBO, nBy, false);
  Widen(hDialog, IDC_PORT_GROUP, nBy, false);
  Widen(hDialog, IDOK, nBy, true);
  Widen(hDialog, IDCANCEL, nBy, true);
  const auto cx = static_cast<int>(dialog.right - dialog.left) + nBy;
  const auto x = static_cast<int>(std::max<LONG>(work.left, dialog.left - nBy / 2));
  SetWindowPos(hDialog, nullptr, x, dialog.top, cx, dialog.bottom - dialog.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void OnOk(HWND hDialog, Chooser& chooser) {
  const HWND hCombo = GetDlgItem(hDialog, IDC_PORT_COMBO);
  const auto nIndex = static_cast<int>(SendMessageA(hCombo, CB_GETCURSEL, 0, 0));
  if (nIndex == CB_ERR) {
    MessageBoxA(hDialog, LoadString(IDS_SELECT_PORT), LoadString(AFX_IDS_APP_TITLE), MB_OK | MB_ICONEXCLAMATION);
    SendMessageA(hDialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hCombo), TRUE);
    return;
  }
  chooser.nChosen = nIndex;
  EndDialog(hDialog, IDOK);
}

INT_PTR CALLBACK PortDialogProc(HWND hDialog, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  if (nMsg == WM_INITDIALOG) {
    auto* pChooser = reinterpret_cast<Chooser*>(lParam);
    SetPropA(hDialog, CHOOSER_PROPERTY, pChooser);
    Fill(hDialog, *pChooser);
    FitLongestEntry(hDialog, *pChooser);
    return TRUE;  // the focus goes where the system puts it
  }
  auto* pChooser = static_cast<Chooser*>(GetPropA(hDialog, CHOOSER_PROPERTY));
  if (pChooser == nullptr || nMsg != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    OnOk(hDialog, *pChooser);
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    RemovePropA(hDialog, CHOOSER_PROPERTY);
    EndDialog(hDialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

int RunPortChooser(void* hOwner, const std::vector<std::string>& entries, int nSel) {
  Chooser chooser{&entries, nSel};
  const CDialogTemplate dialog = PortTemplate();
  const INT_PTR r =
      DialogBoxIndirectParamA(GetModuleHandleA(nullptr), static_cast<LPCDLGTEMPLATEA>(dialog.Data()),
                              static_cast<HWND>(hOwner), PortDialogProc, reinterpret_cast<LPARAM>(&chooser));
  return r == IDOK ? chooser.nChosen : -1;
}
