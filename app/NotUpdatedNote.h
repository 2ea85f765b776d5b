// The console's last word on an attempt that was aborted while it wrote the
// flash: the device is not updated and must be updated again. The window
// keeps its quiet abort.
#pragma once

#include <functional>
#include <string>

#include "session/AttemptLog.h"

class CNotUpdatedNote final : public IAttemptObserver {
 public:
  // pNext hears of every attempt as before (the update log; null: none);
  // tell prints the note.
  CNotUpdatedNote(IAttemptObserver* pNext, std::function<void(const std::string&)> tell)
      : m_pNext(pNext), m_tell(std::move(tell)) {}

  void AttemptStarted() override {
    if (m_pNext != nullptr) m_pNext->AttemptStarted();
  }
  void AttemptEnded(AttemptRecord& record, UpdateOutcome outcome) override;

 private:
  IAttemptObserver* m_pNext;
  std::function<void(const std::string&)> m_tell;
};
