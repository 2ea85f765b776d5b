#include "app/UpdateLog.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "app/ExitStatus.h"
#include "app/VersionText.h"
#include "ascii/VisibleText.h"
#include "log/UpdateLogLine.h"
#include "platform/files/LogFile.h"
#include "platform/system/SystemNames.h"
#include "res/Resource.h"
#include "res/StringTable.h"

CUpdateLog::CUpdateLog(std::string path, Tell tell) : m_path(std::move(path)), m_tell(std::move(tell)) {}

void CUpdateLog::AttemptStarted() { m_nStartSeconds = static_cast<std::int64_t>(std::time(nullptr)); }

void CUpdateLog::AttemptEnded(AttemptRecord& record, UpdateOutcome outcome) {
  record.nStartSeconds = m_nStartSeconds;
  record.nUtcOffsetMinutes = LocalUtcOffsetMinutes(m_nStartSeconds);
  record.host = HostName();
  record.version = ProgramVersion();
  record.nExitStatus = ExitStatusFor(outcome);
  record.station = m_station.empty() ? record.host : m_station;
  record.operatorName = m_operator;
  const int nError = AppendLogLine(m_path.c_str(), UpdateLogHeader(), UpdateLogLine(record));
  // Said once: every later attempt would say the same.
  if (nError == 0 || !m_failure.empty()) return;
  m_failure = UpdateLogFailureText(m_path, nError);
  if (m_tell) m_tell(m_failure);
}

std::string UpdateLogSetting(const std::string& fromCommandLine, const char* pszFromEnvironment) {
  if (!fromCommandLine.empty()) return fromCommandLine;
  return pszFromEnvironment != nullptr ? pszFromEnvironment : "";
}

std::string UpdateLogFailureText(const std::string& path, int nError) {
  const char* pszReason = nError == ETIMEDOUT ? "another program kept it locked"
                          : nError == ELOOP   ? "a symbolic link on its path is refused"
                          : nError == EINVAL  ? "it is not a regular file"
                          : nError == EBUSY   ? "another program has it open (a spreadsheet?)"
                          : nError == EPERM   ? "it belongs to another user and is not an update log"
                                              : std::strerror(nError);
  return "The update log " + VisibleText(path) + " cannot be written: " + pszReason +
         ".\nUpdates go on without it; check the file and the folder it is in.";
}

CUpdateLog::Tell UpdateLogTell(IUpdateView* pWindow, std::function<void(const std::string&)> diagnose) {
  return [pWindow, diagnose = std::move(diagnose)](const std::string& text) {
    if (diagnose) diagnose(text);
    if (pWindow != nullptr) pWindow->MessageBox(text, LoadString(AFX_IDS_APP_TITLE), MB_OK | MB_ICONWARNING);
  };
}
