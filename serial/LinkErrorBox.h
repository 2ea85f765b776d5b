// The link's error box: "Communication Error" with the error icon. Raised on
// the window's thread or on the link's writer and reader; only the window's
// thread may show a box, so a worker thread waits until the window's thread
// has shown it and the user has closed it.
#pragma once

#include <string>

inline constexpr const char* LINK_ERROR_CAPTION = "Communication Error";

class ILinkErrorBox {
 public:
  virtual ~ILinkErrorBox() = default;
  // Shows text; returns when the user has closed the box, or at once, for a
  // worker thread, once Release has been called.
  virtual void Show(const std::string& text) = 0;
  // The box for a line that is gone: nobody waits for its answer, so a
  // worker thread only hands it on; the window's thread shows it before it
  // shows anything else, and a stop does not take it back.
  virtual void Tell(const std::string& text) { Show(text); }
  // A stopping link: every worker thread waiting in Show returns at once, and
  // so does every later Show on a worker thread until Rearm.
  virtual void Release() = 0;
  virtual void Rearm() = 0;
};
