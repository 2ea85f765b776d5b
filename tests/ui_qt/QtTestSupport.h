// What the Qt front end's tests share: the one front end of the test program
// (it owns the QApplication) and helpers to drive modal windows.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <ostream>
#include <vector>

#include "platform/loop/MessageLoop.h"
#include "session/FrontEnd.h"

IFrontEnd& TheFrontEnd();

// Runs action on the modal window of type T once the event loop next turns,
// which is inside the exec() the caller is about to enter.
template <class T>
void WhenModal(std::function<void(T&)> action) {
  QTimer::singleShot(0, [action] {
    auto* pWidget = dynamic_cast<T*>(QApplication::activeModalWidget());
    if (pWidget == nullptr) {
      ADD_FAILURE() << "no modal window of the expected type";
      if (QWidget* pOther = QApplication::activeModalWidget()) pOther->close();
      return;
    }
    action(*pWidget);
  });
}

// Everything the loop holds right now.
inline std::vector<Message> Drain(IMessageLoop& loop) {
  std::vector<Message> messages;
  Message msg;
  while (loop.PeekMessage(msg)) messages.push_back(msg);
  return messages;
}

inline bool operator==(const Message& a, const Message& b) {
  return a.nMsg == b.nMsg && a.wParam == b.wParam && a.lParam == b.lParam;
}

inline void PrintTo(const Message& msg, std::ostream* pOut) {
  *pOut << "{0x" << std::hex << msg.nMsg << std::dec << ", " << msg.wParam << ", " << msg.lParam << "}";
}
