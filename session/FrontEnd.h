// A front end gives the update window its message loop and its view.
#pragma once

#include "platform/loop/MessageLoop.h"
#include "session/UpdateView.h"

class IFrontEnd {
 public:
  virtual ~IFrontEnd() = default;
  virtual IMessageLoop& Loop() = 0;
  virtual IUpdateView& View() = 0;
};
