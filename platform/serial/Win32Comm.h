// The system calls behind a COM port on Windows, as the serial device makes
// them. The device goes through this interface so that a test can stand in
// for a driver that behaves oddly (an event signalled while its operation
// is still pending, a wait that never completes). Every call means what the
// system call of the same name means; GetLastError tells why one failed.
// It brings <windows.h>: include it, as Win32.h, after the program's other
// headers.
#pragma once

#include <memory>

#include "platform/serial/SerialDevice.h"

#include "platform/system/Win32.h"

class IWin32Comm {
 public:
  virtual ~IWin32Comm() = default;

  // CreateFileA for reading and writing, no sharing, overlapped.
  virtual HANDLE OpenPort(const char* pszPath) = 0;
  virtual BOOL ClosePort(HANDLE hPort) = 0;
  virtual BOOL SetupComm(HANDLE hPort, DWORD dwInQueue, DWORD dwOutQueue) = 0;
  virtual BOOL SetCommTimeouts(HANDLE hPort, COMMTIMEOUTS* pTimeouts) = 0;
  virtual BOOL SetCommMask(HANDLE hPort, DWORD dwMask) = 0;
  virtual BOOL GetCommState(HANDLE hPort, DCB* pDcb) = 0;
  virtual BOOL SetCommState(HANDLE hPort, DCB* pDcb) = 0;
  virtual BOOL PurgeComm(HANDLE hPort, DWORD dwFlags) = 0;
  virtual BOOL EscapeCommFunction(HANDLE hPort, DWORD dwFunction) = 0;
  virtual BOOL ClearCommError(HANDLE hPort, DWORD* pErrors, COMSTAT* pStat) = 0;
  virtual BOOL WriteFile(HANDLE hPort, const void* pData, DWORD n, OVERLAPPED* pOv) = 0;
  virtual BOOL ReadFile(HANDLE hPort, void* pData, DWORD n, OVERLAPPED* pOv) = 0;
  virtual BOOL WaitCommEvent(HANDLE hPort, DWORD* pEvent, OVERLAPPED* pOv) = 0;
  // Never asked to wait: the device waits on the record's event itself.
  virtual BOOL GetOverlappedResult(HANDLE hPort, OVERLAPPED* pOv, DWORD* pDone) = 0;
  virtual BOOL CancelIoEx(HANDLE hPort, OVERLAPPED* pOv) = 0;
};

// The system's own calls.
IWin32Comm& SystemWin32Comm();

// A serial device over comm; comm must outlive it.
std::unique_ptr<ISerialDevice> CreateWin32SerialDevice(IWin32Comm& comm);
