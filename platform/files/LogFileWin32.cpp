// The log on Windows: opened for appending only (every write lands at the
// end), locked with LockFileEx over the whole file, never through a reparse
// point at its end, and only when it is a plain file (a device name such as
// COM1 or NUL is refused).
#include <cerrno>
#include <string>

#include "platform/files/LogFile.h"

#include "platform/system/Win32.h"

namespace {

constexpr DWORD LOCK_RETRY_MAX_MS = 50;

int ErrorNumber(DWORD dwError) {
  switch (dwError) {
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

// Whole file, beyond its end too. The holder lets go after one write; the
// pauses grow, since no call waits for a lock with a time limit.
int Lock(HANDLE h, int nWaitMs) {
  const ULONGLONG nDeadline = GetTickCount64() + static_cast<ULONGLONG>(nWaitMs);
  DWORD dwPauseMs = 1;
  for (;;) {
    OVERLAPPED at = {};
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at)) return 0;
    const DWORD dwError = GetLastError();
    if (dwError != ERROR_LOCK_VIOLATION && dwError != ERROR_IO_PENDING) return ErrorNumber(dwError);
    if (GetTickCount64() >= nDeadline) return ETIMEDOUT;
    Sleep(dwPauseMs);
    dwPauseMs = dwPauseMs * 2 > LOCK_RETRY_MAX_MS ? LOCK_RETRY_MAX_MS : dwPauseMs * 2;
  }
}

int WriteLocked(HANDLE h, std::string_view header, std::string_view line) {
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(h, &size)) return ErrorNumber(GetLastError());
  std::string text;
  if (size.QuadPart == 0) text = header;
  text += line;
  DWORD dwWritten = 0;
  if (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &dwWritten, nullptr))
    return ErrorNumber(GetLastError());
  return dwWritten == text.size() ? 0 : ENOSPC;
}

}  // namespace

int AppendLogLine(const char* pszPath, std::string_view header, std::string_view line, int nLockWaitMs) {
  // Reading rights only so that the file can be locked; without
  // FILE_WRITE_DATA every write goes to the end.
  const HANDLE h = CreateFileA(pszPath, FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ErrorNumber(GetLastError());
  BY_HANDLE_FILE_INFORMATION info = {};
  int nError = 0;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    nError = EINVAL;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    nError = ELOOP;
  } else {
    nError = Lock(h, nLockWaitMs);
    if (nError == 0) {
      nError = WriteLocked(h, header, line);
      OVERLAPPED at = {};
      UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &at);
    }
  }
  CloseHandle(h);
  return nError;
}
