// What both systems' trace files share: a fresh start, the limit and the
// one notice.
#include "platform/files/TraceFile.h"

#include "ascii/VisibleText.h"
#include "platform/system/SystemError.h"

namespace {

constexpr std::int64_t LAST_LINE_ROOM = 128;  // bytes kept for the line that says the trace ends

}  // namespace

void CTraceFile::Begin(int fd, const char* pszPath, std::int64_t nLimitBytes) {
  m_fd = fd;
  m_name = VisibleText(pszPath);
  m_nLimit = nLimitBytes;
  m_nWritten = 0;
  m_bStopped = false;
}

void CTraceFile::Write(std::string_view text) {
  if (m_fd < 0 || m_bStopped || text.empty()) return;
  const auto nSize = static_cast<std::int64_t>(text.size());
  if (m_nWritten + nSize > m_nLimit - LAST_LINE_ROOM) {
    const std::string nMiB = std::to_string(m_nLimit >> 20);
    const std::string last = "# the trace ends here: it reached its limit of " + nMiB + " MiB\n";
    std::size_t nDone = 0;
    if (WriteRaw(last, nDone) == 0) m_nWritten += static_cast<std::int64_t>(last.size());
    Stop("the trace " + m_name + " reached its limit of " + nMiB + " MiB and ends there; the update goes on.");
    return;
  }
  std::size_t nDone = 0;
  const int nError = WriteRaw(text, nDone);
  if (nError == 0) {
    m_nWritten += nSize;
    return;
  }
  // Part of a line would read as a damaged frame.
  if (nDone > 0) CutTo(m_nWritten);
  Stop("the trace " + m_name + " cannot be written further (" + SystemErrorText(nError) +
       "); it ends at its last whole line, and the update goes on.");
}

void CTraceFile::Stop(const std::string& why) {
  m_bStopped = true;
  if (m_notice) m_notice(why);
}
