// The link's error box on the window's thread. It stands between the update
// window and its front end: the window takes its messages through this
// front end's loop, which shows a box that a worker thread of the link asked
// for before it hands on the next message. The raising thread waits until
// the user has closed the box, or until the link stops. A box that nobody
// waits for (a lost line's) is shown before the window shows its next box
// or status, so that it comes before what the session says on finding the
// link closed.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "serial/LinkErrorBox.h"
#include "session/FrontEnd.h"

class CWindowLinkErrorBox final : public ILinkErrorBox, public IFrontEnd {
 public:
  // Construct on the window's thread.
  explicit CWindowLinkErrorBox(IFrontEnd& frontEnd);
  ~CWindowLinkErrorBox() override;
  CWindowLinkErrorBox(const CWindowLinkErrorBox&) = delete;
  CWindowLinkErrorBox& operator=(const CWindowLinkErrorBox&) = delete;

  void Show(const std::string& text) override;
  void Tell(const std::string& text) override;
  void Release() override;
  void Rearm() override;

  IMessageLoop& Loop() override;
  IUpdateView& View() override;

 private:
  struct Request {
    std::string text;
    bool bDone = false;
  };
  class CServingLoop;
  class CServingView;

  void ShowNow(const std::string& text);
  void ServeRequests();

  IFrontEnd& m_frontEnd;
  const std::thread::id m_windowThread;
  std::unique_ptr<CServingLoop> m_pLoop;
  std::unique_ptr<CServingView> m_pView;
  std::mutex m_lock;
  std::condition_variable m_answered;
  std::deque<std::shared_ptr<Request>> m_pending;
  bool m_bReleased = false;
};
