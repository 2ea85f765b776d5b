// The update log of -log=FILE (or KELVORA_UPDATE_LOG): after every attempt,
// one CSV line appended to the file. A log that cannot be written is said
// once and costs nothing else: the update goes on, its outcome and exit
// status unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "session/AttemptLog.h"
#include "session/UpdateView.h"

class CUpdateLog final : public IAttemptObserver {
 public:
  // tell shows a text to the person at the program, in the window or on
  // standard error.
  using Tell = std::function<void(const std::string&)>;
  CUpdateLog(std::string path, Tell tell);

  // Who and where, for the log's station and operator columns; an empty
  // station is the host's name.
  void SetStation(std::string station) { m_station = std::move(station); }
  void SetOperator(std::string name) { m_operator = std::move(name); }

  void AttemptStarted() override;
  void AttemptEnded(AttemptRecord& record, UpdateOutcome outcome) override;

  // Why the log could not be written, for a person; empty while it could.
  const std::string& Failure() const { return m_failure; }

 private:
  std::string m_path;
  Tell m_tell;
  std::string m_failure;
  std::string m_station;
  std::string m_operator;
  std::int64_t m_nStartSeconds = 0;
};

// A setting of the log (its file, the station, the operator) that the
// command line or else the environment names; empty for none.
std::string UpdateLogSetting(const std::string& fromCommandLine, const char* pszFromEnvironment);

// What a person is told when the log cannot be written.
std::string UpdateLogFailureText(const std::string& path, int nError);

// How a log's failure is told: on standard error through diagnose, for the
// script's log, and in pWindow's box too (null: no window), for the person
// in front of it, who would not see the terminal.
CUpdateLog::Tell UpdateLogTell(IUpdateView* pWindow, std::function<void(const std::string&)> diagnose);
