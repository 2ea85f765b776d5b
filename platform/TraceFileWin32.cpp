// The trace file on Windows: created or emptied, only when it is a plain
// file (a device name such as COM1 or NUL is refused), never through a
// reparse point at its end.
#include <cerrno>

#include "platform/TraceFile.h"

#include "platform/Win32.h"

namespace {

HANDLE AsHandle(int nHandle) { return LongToHandle(nHandle); }

}  // namespace

int CTraceFile::Open(const char* pszPath) {
  Close();
  const HANDLE h = CreateFileA(pszPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
  BY_HANDLE_FILE_INFORMATION info = {};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    const bool bLink = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    CloseHandle(h);
    return bLink ? ELOOP : EINVAL;
  }
  // Emptied only once it is known to be a plain file.
  if (!SetEndOfFile(h)) {
    CloseHandle(h);
    return EIO;
  }
  m_fd = HandleToLong(h);
  return 0;
}

void CTraceFile::Close() {
  if (m_fd < 0) return;
  CloseHandle(AsHandle(m_fd));
  m_fd = -1;
}

void CTraceFile::Write(std::string_view text) {
  if (m_fd < 0) return;
  DWORD dwWritten = 0;
  WriteFile(AsHandle(m_fd), text.data(), static_cast<DWORD>(text.size()), &dwWritten, nullptr);
}
