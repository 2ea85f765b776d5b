// The record of each connection attempt, for the update log: the session
// notes what only it knows (the device's answer, the counts of sendings,
// the outcome) and hands the record to its observer when the attempt ends.
#pragma once

#include <cstdint>
#include <string_view>

#include "log/AttemptRecord.h"
#include "platform/system/Types.h"
#include "session/UpdateOutcome.h"

// Who is told of each attempt: the update log of -log=FILE.
class IAttemptObserver {
 public:
  virtual ~IAttemptObserver() = default;
  // An attempt begins: the chosen port is about to be opened.
  virtual void AttemptStarted() = 0;
  // It has ended; the record holds what the session knows of it.
  virtual void AttemptEnded(AttemptRecord& record, UpdateOutcome outcome) = 0;
};

class CAttemptLog {
 public:
  void SetObserver(IAttemptObserver* pObserver) { m_pObserver = pObserver; }

  // Starts a new record; the attempt's clock starts at nNowMs.
  void Begin(std::int64_t nNowMs);
  BOOL IsActive() const { return m_bActive; }

  // What the device and the exchanges tell while the attempt runs.
  void NoteDeviceAnswer(std::string_view answer) { m_record.deviceAnswer = answer; }
  void NoteDeviceClass(int nHi, int nLo);
  void NoteSending(BOOL bResend);
  void NoteRecordsSent(int nRecords) { m_record.nRecords = nRecords; }
  void NoteMessage(int nMessage) { m_nMessage = nMessage; }
  void NoteDeviceChecksum(unsigned nChecksum) { m_record.nDeviceChecksum = static_cast<int>(nChecksum & 0xFFFF); }

  // The session fills the rest from its fields (AttemptLog.cpp) and hands
  // the record over; nothing is kept for the next attempt.
  AttemptRecord& Record() { return m_record; }
  int Message() const { return m_nMessage; }
  std::int64_t StartMs() const { return m_nStartMs; }
  void End(UpdateOutcome outcome);

 private:
  IAttemptObserver* m_pObserver = nullptr;
  AttemptRecord m_record;
  BOOL m_bActive = FALSE;
  std::int64_t m_nStartMs = 0;
  int m_nMessage = 0;  // a message the session chose for the outcome; 0: follows from it
};
