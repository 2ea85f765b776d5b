// A view for session tests: records everything the window shows and answers
// every box from a script.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "session/UpdateView.h"

class CScriptedView final : public IUpdateView {
 public:
  struct Box {
    std::string text;
    std::string caption;
    UINT nType;
  };

  void Create() override { bCreated = true; }
  void Show() override { bVisible = true; }
  void Destroy() override {
    bVisible = false;
    bDestroyed = true;
  }
  bool IsVisible() const override { return bVisible; }
  void SetTitle(const std::string& text) override { title = text; }
  void SetIcon(UINT nIconId) override { nIcon = nIconId; }
  void SetStatusFont(const FontDesc& requested) override { font = requested; }
  void SetStatus(const std::string& text, const StatusFigures& figures) override {
    statusTexts.push_back(text);
    statusFigures.push_back(figures);
  }
  void EnableButton(int nId, bool bEnable) override { (nId == 1 ? bNextEnabled : bExitEnabled) = bEnable; }
  void FocusButton(int nId) override { nFocus = nId; }
  void FocusWindow() override { nFocus = 0; }
  int MessageBox(const std::string& text, const std::string& caption, UINT nType) override {
    boxes.push_back({text, caption, nType});
    if (boxAnswers.empty()) return 2;  // IDCANCEL
    const int n = boxAnswers.front();
    boxAnswers.pop_front();
    return n;
  }
  int ChoosePort(const std::vector<std::string>& entries, int nSel) override {
    chooserRuns.push_back(entries);
    chooserSelections.push_back(nSel);
    if (chooserAnswers.empty()) return -1;
    const int n = chooserAnswers.front();
    chooserAnswers.pop_front();
    return n;
  }
  void SetWaitCursor(bool bWait) override { bWaitCursor = bWait; }
  void Beep(UINT nType) override { beeps.push_back(nType); }

  const std::string& Status() const {
    static const std::string none;
    return statusTexts.empty() ? none : statusTexts.back();
  }

  bool bCreated = false;
  bool bVisible = false;
  bool bDestroyed = false;
  std::string title;
  UINT nIcon = 0;
  FontDesc font;
  std::vector<std::string> statusTexts;
  std::vector<StatusFigures> statusFigures;  // beside each status text
  bool bNextEnabled = true;                  // as the dialog template creates them: the
  bool bExitEnabled = true;                  // window disables Next itself
  int nFocus = -1;                           // the button with the focus, 0 for the window itself
  std::vector<Box> boxes;
  std::deque<int> boxAnswers;
  std::vector<std::vector<std::string>> chooserRuns;
  std::vector<int> chooserSelections;  // the preselection of each run
  std::deque<int> chooserAnswers;
  bool bWaitCursor = false;
  std::vector<UINT> beeps;
};
