#include "session/WindowLinkErrorBox.h"

#include <algorithm>

#include "serial/SerialMessages.h"

// Hands every message on, except the requests for a box, which it serves.
class CWindowLinkErrorBox::CServingLoop final : public IMessageLoop {
 public:
  CServingLoop(CWindowLinkErrorBox& box, IMessageLoop& inner) : m_box(box), m_inner(inner) {}

  void PostMessage(const Message& msg) override { m_inner.PostMessage(msg); }
  bool PeekMessage(Message& msg) override {
    while (m_inner.PeekMessage(msg)) {
      if (msg.nMsg != WM_LINK_ERROR) return true;
      m_box.ServeRequests();
    }
    return false;
  }
  void WaitMessage() override { m_inner.WaitMessage(); }
  bool SetTimer(UINT nId, UINT nPeriodMs) override { return m_inner.SetTimer(nId, nPeriodMs); }
  void KillTimer(UINT nId) override { m_inner.KillTimer(nId); }

 private:
  CWindowLinkErrorBox& m_box;
  IMessageLoop& m_inner;
};

// Hands every call on; a box or a status shown comes after the boxes that
// wait to be shown.
class CWindowLinkErrorBox::CServingView final : public IUpdateView {
 public:
  CServingView(CWindowLinkErrorBox& box, IUpdateView& inner) : m_box(box), m_inner(inner) {}

  void Create() override { m_inner.Create(); }
  void Show() override { m_inner.Show(); }
  void Destroy() override { m_inner.Destroy(); }
  bool IsVisible() const override { return m_inner.IsVisible(); }
  void SetTitle(const std::string& title) override { m_inner.SetTitle(title); }
  void SetIcon(UINT nIconId) override { m_inner.SetIcon(nIconId); }
  void SetStatusFont(const FontDesc& font) override { m_inner.SetStatusFont(font); }
  void SetStatus(const std::string& text, const StatusFigures& figures) override {
    m_box.ServeRequests();
    m_inner.SetStatus(text, figures);
  }
  void EnableButton(int nId, bool bEnable) override { m_inner.EnableButton(nId, bEnable); }
  void FocusButton(int nId) override { m_inner.FocusButton(nId); }
  void FocusWindow() override { m_inner.FocusWindow(); }
  int MessageBox(const std::string& text, const std::string& caption, UINT nType) override {
    m_box.ServeRequests();
    return m_inner.MessageBox(text, caption, nType);
  }
  int ChoosePort(const std::vector<std::string>& entries, int nSel) override {
    m_box.ServeRequests();
    return m_inner.ChoosePort(entries, nSel);
  }
  void SetWaitCursor(bool bWait) override { m_inner.SetWaitCursor(bWait); }
  void Beep(UINT nType) override { m_inner.Beep(nType); }

 private:
  CWindowLinkErrorBox& m_box;
  IUpdateView& m_inner;
};

CWindowLinkErrorBox::CWindowLinkErrorBox(IFrontEnd& frontEnd)
    : m_frontEnd(frontEnd),
      m_windowThread(std::this_thread::get_id()),
      m_pLoop(std::make_unique<CServingLoop>(*this, frontEnd.Loop())),
      m_pView(std::make_unique<CServingView>(*this, frontEnd.View())) {}

CWindowLinkErrorBox::~CWindowLinkErrorBox() { Release(); }

IMessageLoop& CWindowLinkErrorBox::Loop() { return *m_pLoop; }

IUpdateView& CWindowLinkErrorBox::View() { return *m_pView; }

void CWindowLinkErrorBox::Show(const std::string& text) {
  if (std::this_thread::get_id() == m_windowThread) return ShowNow(text);
  auto pRequest = std::make_shared<Request>();
  pRequest->text = text;
  std::unique_lock<std::mutex> lock(m_lock);
  if (m_bReleased) return;
  m_pending.push_back(pRequest);
  m_frontEnd.Loop().PostMessage(Message{WM_LINK_ERROR, 0, 0});
  m_answered.wait(lock, [&] { return pRequest->bDone || m_bReleased; });
  // Released before the window took it: the box is no longer wanted.
  m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), pRequest), m_pending.end());
}

void CWindowLinkErrorBox::Tell(const std::string& text) {
  if (std::this_thread::get_id() == m_windowThread) return ShowNow(text);
  auto pRequest = std::make_shared<Request>();
  pRequest->text = text;
  std::lock_guard<std::mutex> lock(m_lock);
  m_pending.push_back(pRequest);
  m_frontEnd.Loop().PostMessage(Message{WM_LINK_ERROR, 0, 0});
}

void CWindowLinkErrorBox::Release() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_bReleased = true;
  m_answered.notify_all();
}

void CWindowLinkErrorBox::Rearm() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_bReleased = false;
}

void CWindowLinkErrorBox::ShowNow(const std::string& text) {
  m_frontEnd.View().MessageBox(text, LINK_ERROR_CAPTION, MB_OK | MB_ICONERROR);
}

void CWindowLinkErrorBox::ServeRequests() {
  if (std::this_thread::get_id() != m_windowThread) return;
  for (;;) {
    std::shared_ptr<Request> pRequest;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      if (m_pending.empty()) return;
      pRequest = m_pending.front();
      m_pending.pop_front();
    }
    ShowNow(pRequest->text);
    std::lock_guard<std::mutex> lock(m_lock);
    pRequest->bDone = true;
    m_answered.notify_all();
  }
}
