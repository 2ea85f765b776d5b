// The system's comm calls, unchanged.
#include "platform/serial/Win32Comm.h"

namespace {

class CSystemComm final : public IWin32Comm {
 public:
  HANDLE OpenPort(const char* pszPath) override {
    return ::CreateFileA(pszPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                         nullptr);
  }
  BOOL ClosePort(HANDLE hPort) override { return ::CloseHandle(hPort); }
  BOOL SetupComm(HANDLE hPort, DWORD dwInQueue, DWORD dwOutQueue) override {
    return ::SetupComm(hPort, dwInQueue, dwOutQueue);
  }
  BOOL SetCommTimeouts(HANDLE hPort, COMMTIMEOUTS* pTimeouts) override { return ::SetCommTimeouts(hPort, pTimeouts); }
  BOOL SetCommMask(HANDLE hPort, DWORD dwMask) override { return ::SetCommMask(hPort, dwMask); }
  BOOL GetCommState(HANDLE hPort, DCB* pDcb) override { return ::GetCommState(hPort, pDcb); }
  BOOL SetCommState(HANDLE hPort, DCB* pDcb) override { return ::SetCommState(hPort, pDcb); }
  BOOL PurgeComm(HANDLE hPort, DWORD dwFlags) override { return ::PurgeComm(hPort, dwFlags); }
  BOOL EscapeCommFunction(HANDLE hPort, DWORD dwFunction) override { return ::EscapeCommFunction(hPort, dwFunction); }
  BOOL ClearCommError(HANDLE hPort, DWORD* pErrors, COMSTAT* pStat) override {
    return ::ClearCommError(hPort, pErrors, pStat);
  }
  BOOL WriteFile(HANDLE hPort, const void* pData, DWORD n, OVERLAPPED* pOv) override {
    return ::WriteFile(hPort, pData, n, nullptr, pOv);
  }
  BOOL ReadFile(HANDLE hPort, void* pData, DWORD n, OVERLAPPED* pOv) override {
    return ::ReadFile(hPort, pData, n, nullptr, pOv);
  }
  BOOL WaitCommEvent(HANDLE hPort, DWORD* pEvent, OVERLAPPED* pOv) override {
    return ::WaitCommEvent(hPort, pEvent, pOv);
  }
  BOOL GetOverlappedResult(HANDLE hPort, OVERLAPPED* pOv, DWORD* pDone) override {
    return ::GetOverlappedResult(hPort, pOv, pDone, FALSE);
  }
  BOOL CancelIoEx(HANDLE hPort, OVERLAPPED* pOv) override { return ::CancelIoEx(hPort, pOv); }
};

}  // namespace

IWin32Comm& SystemWin32Comm() {
  static CSystemComm comm;
  return comm;
}
