// The file a byte trace goes to, opened the safe way for a folder that
// others write to (/tmp, a shared folder): the name is used as given (no
// shell, no expansion), no symbolic link is followed anywhere on its path,
// and only a regular file is written (a FIFO or a device named by mistake
// is neither blocked on nor written to). A file that is there already is
// replaced only when it is this user's own and either empty or a trace
// (it begins with TRACE_FILE_HEAD): a colleague's file, or a file of one's
// own that is something else, is never emptied.
//
// The trace stops, whole lines up to there, when it reaches its limit (a
// server that floods the line would fill the disk) or cannot be written
// (a full disk); the notice is told so once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

inline constexpr std::string_view TRACE_FILE_HEAD = "# kelvora-update trace";  // the first line begins so
inline constexpr std::int64_t TRACE_LIMIT_BYTES = std::int64_t{64} << 20;      // far beyond one update's trace

class CTraceFile {
 public:
  using Notice = std::function<void(const std::string& line)>;

  CTraceFile() = default;
  CTraceFile(const CTraceFile&) = delete;
  CTraceFile& operator=(const CTraceFile&) = delete;
  ~CTraceFile() { Close(); }

  // Creates the file, or empties one that may be replaced; 0, or an error
  // number: ELOOP for a symbolic link on the path, EINVAL for a file that is
  // not a regular one, EPERM for another user's file, EEXIST for a file of
  // this user's that is not a trace, otherwise the system's.
  int Open(const char* pszPath, std::int64_t nLimitBytes = TRACE_LIMIT_BYTES);
  void Close();
  bool IsOpen() const { return m_fd >= 0; }
  // Told once, in one line, when the trace stops before the program ends.
  void SetNotice(Notice notice) { m_notice = std::move(notice); }

  // Appends text, whole lines, in one write, so that each line is whole
  // even when the program ends right after; nothing once the trace stopped.
  void Write(std::string_view text);

 private:
  // Takes the file the system's half opened as the trace, from its start.
  void Begin(int fd, const char* pszPath, std::int64_t nLimitBytes);
  // The system's halves: all of text or an error number (nDone tells how
  // much went out before it), and cutting the file back to nSize bytes.
  int WriteRaw(std::string_view text, std::size_t& nDone);
  void CutTo(std::int64_t nSize);
  void Stop(const std::string& why);

  int m_fd = -1;
  std::string m_name;  // as shown to the user
  std::int64_t m_nLimit = TRACE_LIMIT_BYTES;
  std::int64_t m_nWritten = 0;
  bool m_bStopped = false;
  Notice m_notice;
};
