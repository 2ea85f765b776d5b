// The trace file on Windows: created or emptied, only when it is a plain
// file (a device name such as COM1 or NUL is refused), never through a
// reparse point at its end, and an existing file only when it is empty or
// a trace. Who owns a file is not asked here: the folder's rights decide.
#include <cerrno>
#include <string>

#include "platform/files/TraceFile.h"

#include "platform/system/Win32.h"

namespace {

HANDLE AsHandle(int nHandle) { return LongToHandle(nHandle); }

bool HoldsATrace(HANDLE h) {
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(h, &size)) return false;
  if (size.QuadPart == 0) return true;
  std::string head(TRACE_FILE_HEAD.size(), '\0');
  DWORD dwRead = 0;
  return ReadFile(h, head.data(), static_cast<DWORD>(head.size()), &dwRead, nullptr) && dwRead == head.size() &&
         head == TRACE_FILE_HEAD;
}

}  // namespace

int CTraceFile::Open(const char* pszPath, std::int64_t nLimitBytes) {
  Close();
  const HANDLE h = CreateFileA(pszPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
  const bool bExisted = GetLastError() == ERROR_ALREADY_EXISTS;
  BY_HANDLE_FILE_INFORMATION info = {};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    const bool bLink = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    CloseHandle(h);
    return bLink ? ELOOP : EINVAL;
  }
  if (bExisted && !HoldsATrace(h)) {
    CloseHandle(h);
    return EEXIST;
  }
  // Emptied only once it is known to be a plain file and a trace.
  LARGE_INTEGER start = {};
  if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
    CloseHandle(h);
    return EIO;
  }
  Begin(HandleToLong(h), pszPath, nLimitBytes);
  return 0;
}

void CTraceFile::Close() {
  if (m_fd < 0) return;
  CloseHandle(AsHandle(m_fd));
  m_fd = -1;
}

int CTraceFile::WriteRaw(std::string_view text, std::size_t& nDone) {
  DWORD dwWritten = 0;
  const BOOL bOk = WriteFile(AsHandle(m_fd), text.data(), static_cast<DWORD>(text.size()), &dwWritten, nullptr);
  nDone = dwWritten;
  if (bOk && dwWritten == text.size()) return 0;
  return bOk ? static_cast<int>(ERROR_DISK_FULL) : static_cast<int>(GetLastError());
}

void CTraceFile::CutTo(std::int64_t nSize) {
  LARGE_INTEGER at = {};
  at.QuadPart = nSize;
  if (SetFilePointerEx(AsHandle(m_fd), at, nullptr, FILE_BEGIN)) SetEndOfFile(AsHandle(m_fd));
}
