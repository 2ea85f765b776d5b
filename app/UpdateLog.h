// The update log of -log=FILE (or KELVORA_UPDATE_LOG): after every attempt,
// one CSV line appended to the file. A log that cannot be written is said
// once and costs nothing else: the update goes on, its outcome and exit
// status unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "session/AttemptLog.h"

class CUpdateLog final : public IAttemptObserver {
 public:
  // tell shows a text to the person at the program, in the window or on
  // standard error.
  using Tell = std::function<void(const std::string&)>;
  CUpdateLog(std::string path, Tell tell);

  void AttemptStarted() override;
  void AttemptEnded(AttemptRecord& record, UpdateOutcome outcome) override;

  // Why the log could not be written, for a person; empty while it could.
  const std::string& Failure() const { return m_failure; }

 private:
  std::string m_path;
  Tell m_tell;
  std::string m_failure;
  std::int64_t m_nStartSeconds = 0;
};

// The log file that the command line or else the environment names; empty
// for none.
std::string UpdateLogPath(const std::string& fromCommandLine, const char* pszFromEnvironment);

// What a person is told when the log cannot be written.
std::string UpdateLogFailureText(const std::string& path, int nError);
