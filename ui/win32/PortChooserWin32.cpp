#include "ui/win32/PortChooserWin32.h"

#include "res/DialogTemplates.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "ui/win32/DialogTemplate.h"

#include "platform/Win32.h"

namespace {

struct Chooser {
  const std::vector<std::string>* pEntries;
  int nSel;
  int nChosen = -1;
};

constexpr const char* CHOOSER_PROPERTY = "kelvora.chooser";
constexpr int GROUP_MARGIN = 11;  // dialog units between the prompt and the group box's right edge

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
  dialog.Add(CDialogTemplate::BUTTON, BS_GROUPBOX, dlg::PORT_GROUP);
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
