// The serial device on Windows: a COM port opened for overlapped I/O. A
// write is started and left running (the bytes wait in a buffer of the
// device) until the next write or a wait for room finds it done; the reader
// waits for received bytes with WaitCommEvent and then reads only what is
// queued. A set release event ends every wait at once; closing the port ends
// what is still pending (SetCommMask(0) a comm-event wait, CancelIoEx a
// transfer) and waits for it, so that nothing writes into freed memory.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/SerialDevice.h"

#include "platform/Win32.h"

namespace {

constexpr DWORD QUEUE_BYTES = 16384;  // the driver's queues and the write buffer
constexpr int MAX_SYSTEM_TEXT = 512;
constexpr int MAX_ABORTED_WAITS = 1000;  // in a row, with nothing received between

SerialStatus LastError() { return StatusFromSystemError(static_cast<int>(GetLastError())); }

HANDLE AsHandle(const CWakeEvent& event) { return LongToHandle(event.Handle()); }

// One overlapped operation with its own event (manual reset, as the
// overlapped calls expect).
struct Overlapped {
  OVERLAPPED ov = {};
  bool bPending = false;
  Overlapped() { ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr); }
  ~Overlapped() { CloseHandle(ov.hEvent); }
  Overlapped(const Overlapped&) = delete;
  Overlapped& operator=(const Overlapped&) = delete;
  void Arm() {
    const HANDLE hEvent = ov.hEvent;
    ov = {};
    ov.hEvent = hEvent;
    ResetEvent(hEvent);
  }
};

BYTE ParityCode(char cParity, bool& bOk) {
  bOk = true;
  switch (cParity) {
    case 'N':
    case 'n':
      return NOPARITY;
    case 'E':
    case 'e':
      return EVENPARITY;
    case 'O':
    case 'o':
      return ODDPARITY;
    case 'M':
    case 'm':
      return MARKPARITY;
    case 'S':
    case 's':
      return SPACEPARITY;
    default:
      bOk = false;
      return NOPARITY;
  }
}

char ParityLetter(BYTE nParity) {
  switch (nParity) {
    case EVENPARITY:
      return 'E';
    case ODDPARITY:
      return 'O';
    case MARKPARITY:
      return 'M';
    case SPACEPARITY:
      return 'S';
    default:
      return 'N';
  }
}

// Every byte value unchanged, no handshake unless asked, DTR and RTS raised.
bool BuildDcb(const SerialLine& line, DCB& dcb) {
  bool bOk = true;
  const BYTE nParity = ParityCode(line.cParity, bOk);
  if (!bOk || line.nBaud <= 0 || line.nDataBits < 5 || line.nDataBits > 8) return false;
  if (line.nStopBits != 1 && line.nStopBits != 2) return false;
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = static_cast<DWORD>(line.nBaud);
  dcb.ByteSize = static_cast<BYTE>(line.nDataBits);
  dcb.Parity = nParity;
  dcb.StopBits = line.nStopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = nParity != NOPARITY;
  dcb.fOutxCtsFlow = line.bRtsCts;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = line.bRaiseDtr ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = TRUE;
  dcb.fOutX = line.bXonXoff;
  dcb.fInX = line.bXonXoff;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = line.bRtsCts ? RTS_CONTROL_HANDSHAKE : (line.bRaiseRts ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE);
  dcb.fAbortOnError = FALSE;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  dcb.XonLim = 100;
  dcb.XoffLim = 100;
  return true;
}

// A failed transfer or wait: the adapter pulled out, or something else.
SerialWait WaitFailure(DWORD dwError) {
  switch (dwError) {
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_FILE_NOT_FOUND:
      return SerialWait::HungUp;
    default:
      return SerialWait::Failed;
  }
}

class CWin32SerialDevice final : public ISerialDevice {
 public:
  CWin32SerialDevice() : m_writeBuffer(QUEUE_BYTES) {}
  ~CWin32SerialDevice() override { Close(); }
  CWin32SerialDevice(const CWin32SerialDevice&) = delete;
  CWin32SerialDevice& operator=(const CWin32SerialDevice&) = delete;

  SerialStatus Open(const std::string& path) override {
    Close();
    if (path.empty()) return StatusFromSystemError(ERROR_FILE_NOT_FOUND);
    // No sharing: a port that another program holds does not open.
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastError();
    SetupComm(h, QUEUE_BYTES, QUEUE_BYTES);
    m_dcb = {};
    m_dcb.DCBlength = sizeof m_dcb;
    m_hPort = h;
    return {};
  }

  void Close() override {
    const HANDLE h = m_hPort.exchange(INVALID_HANDLE_VALUE);
    if (h == INVALID_HANDLE_VALUE) return;
    // End what is pending, then wait for it: the system writes into the
    // overlapped records and the buffers until it has finished.
    SetCommMask(h, 0);
    CancelIoEx(h, nullptr);
    for (Overlapped* pOp : {&m_write, &m_read, &m_wait}) {
      if (!pOp->bPending) continue;
      DWORD dwDone = 0;
      GetOverlappedResult(h, &pOp->ov, &dwDone, TRUE);
      pOp->bPending = false;
    }
    CloseHandle(h);
  }

  bool IsOpen() const override { return m_hPort != INVALID_HANDLE_VALUE; }

  SerialStatus SetTimeouts(const SerialTimeouts& timeouts) override {
    COMMTIMEOUTS system = {};
    system.ReadIntervalTimeout = static_cast<DWORD>(timeouts.nReadIntervalMs);
    system.ReadTotalTimeoutMultiplier = static_cast<DWORD>(timeouts.nReadTotalMultiplierMs);
    system.ReadTotalTimeoutConstant = static_cast<DWORD>(timeouts.nReadTotalConstantMs);
    system.WriteTotalTimeoutMultiplier = static_cast<DWORD>(timeouts.nWriteTotalMultiplierMs);
    system.WriteTotalTimeoutConstant = static_cast<DWORD>(timeouts.nWriteTotalConstantMs);
    return SetCommTimeouts(m_hPort, &system) ? SerialStatus{} : LastError();
  }

  SerialStatus SetEventMask(std::uint32_t dwMask) override {
    if (!SetCommMask(m_hPort, dwMask)) return LastError();
    m_dwMask = dwMask;
    return {};
  }

  SerialStatus GetLine(SerialLine& line) override {
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(m_hPort, &dcb)) return LastError();
    line.nBaud = static_cast<int>(dcb.BaudRate);
    line.cParity = ParityLetter(dcb.Parity);
    line.nDataBits = dcb.ByteSize;
    line.nStopBits = dcb.StopBits == TWOSTOPBITS ? 2 : 1;
    line.bXonXoff = dcb.fOutX != 0;
    line.bRtsCts = dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
    m_dcb = dcb;
    return {};
  }

  SerialStatus SetLine(const SerialLine& line) override {
    DCB dcb = m_dcb;
    if (!BuildDcb(line, dcb)) return StatusFromSystemError(ERROR_INVALID_PARAMETER);
    if (!SetCommState(m_hPort, &dcb)) return LastError();
    m_dcb = dcb;
    return {};
  }

  void Purge(bool bTransmit, bool bReceive) override {
    DWORD dwFlags = 0;
    if (bTransmit) dwFlags |= PURGE_TXABORT | PURGE_TXCLEAR;
    if (bReceive) dwFlags |= PURGE_RXABORT | PURGE_RXCLEAR;
    if (dwFlags != 0) PurgeComm(m_hPort, dwFlags);
  }

  SerialStatus SetRts(bool bRaise) override {
    return EscapeCommFunction(m_hPort, bRaise ? SETRTS : CLRRTS) ? SerialStatus{} : LastError();
  }

  // Takes the bytes into the device's buffer and starts writing them; while
  // an earlier write still runs, takes none (WouldBlock).
  SerialStatus Write(const std::uint8_t* pData, int n, int& nDone) override {
    nDone = 0;
    if (n <= 0) return {};
    if (m_write.bPending) {
      const SerialStatus status = Finish(m_write, FALSE);
      if (m_write.bPending) return StatusFromSystemError(ERROR_IO_PENDING);
      if (!status.Ok()) return status;
    }
    const DWORD nTake = std::min<DWORD>(static_cast<DWORD>(n), QUEUE_BYTES);
    std::memcpy(m_writeBuffer.data(), pData, nTake);
    m_write.Arm();
    if (!WriteFile(m_hPort, m_writeBuffer.data(), nTake, nullptr, &m_write.ov)) {
      const DWORD dwError = GetLastError();
      if (dwError != ERROR_IO_PENDING) {
        ClearErrors();
        return StatusFromSystemError(static_cast<int>(dwError));
      }
      m_write.bPending = true;
    }
    nDone = static_cast<int>(nTake);
    return {};
  }

  // Reads bytes that are queued already, so the read ends at once.
  SerialStatus Read(std::uint8_t* pData, int n, int& nDone) override {
    nDone = 0;
    int nWaiting = 0;
    const SerialStatus queued = InQueue(nWaiting);
    if (!queued.Ok()) return queued;
    const DWORD nAsk = static_cast<DWORD>(std::min(n, nWaiting));
    if (nAsk == 0) return StatusFromSystemError(ERROR_IO_PENDING);
    m_read.Arm();
    if (!ReadFile(m_hPort, pData, nAsk, nullptr, &m_read.ov)) {
      const DWORD dwError = GetLastError();
      if (dwError != ERROR_IO_PENDING) {
        ClearErrors();
        return StatusFromSystemError(static_cast<int>(dwError));
      }
      m_read.bPending = true;
    }
    DWORD dwGot = 0;
    const BOOL bOk = GetOverlappedResult(m_hPort, &m_read.ov, &dwGot, TRUE);
    m_read.bPending = false;
    if (!bOk) {
      const SerialStatus status = LastError();
      ClearErrors();
      return status;
    }
    nDone = static_cast<int>(dwGot);
    return {};
  }

  SerialStatus InQueue(int& nWaiting) override {
    nWaiting = 0;
    DWORD dwErrors = 0;
    COMSTAT stat = {};
    if (!ClearCommError(m_hPort, &dwErrors, &stat)) return LastError();
    nWaiting = static_cast<int>(stat.cbInQue);
    return {};
  }

  SerialWait WaitReadable(const CWakeEvent& release) override {
    for (;;) {
      if (!m_wait.bPending) {
        int nWaiting = 0;
        if (InQueue(nWaiting).Ok() && nWaiting > 0) {
          m_nAbortedWaits = 0;
          return SerialWait::Ready;
        }
        m_dwEvent = 0;
        m_wait.Arm();
        if (WaitCommEvent(m_hPort, &m_dwEvent, &m_wait.ov)) continue;  // an event came at once: look again
        const DWORD dwError = GetLastError();
        if (dwError == ERROR_INVALID_PARAMETER) {
          // No events to wait for (the mask is empty): only the release can end this.
          return release.WaitFor(-1) ? SerialWait::Released : SerialWait::Failed;
        }
        if (dwError != ERROR_IO_PENDING) {
          ClearErrors();
          return WaitFailure(dwError);
        }
        m_wait.bPending = true;
      }
      const HANDLE handles[2] = {AsHandle(release), m_wait.ov.hEvent};
      const DWORD r = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
      if (r != WAIT_OBJECT_0 + 1) return r == WAIT_OBJECT_0 ? SerialWait::Released : SerialWait::Failed;
      DWORD dwDone = 0;
      const BOOL bOk = GetOverlappedResult(m_hPort, &m_wait.ov, &dwDone, FALSE);
      m_wait.bPending = false;
      if (bOk) {
        m_nAbortedWaits = 0;
        continue;
      }
      const DWORD dwError = GetLastError();
      ClearErrors();
      if (release.IsSet()) return SerialWait::Released;
      // A purge of the receive side ends a pending wait too: that is a
      // wake-up, not a failure. Only a port that ends every wait at once
      // (nothing could ever be waited for) counts as failed.
      if (dwError != ERROR_OPERATION_ABORTED || ++m_nAbortedWaits > MAX_ABORTED_WAITS) return WaitFailure(dwError);
    }
  }

  SerialWait WaitWritable(const CWakeEvent& release) override {
    if (!m_write.bPending) return SerialWait::Ready;
    const HANDLE handles[2] = {AsHandle(release), m_write.ov.hEvent};
    const DWORD r = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (r != WAIT_OBJECT_0 + 1) return r == WAIT_OBJECT_0 ? SerialWait::Released : SerialWait::Failed;
    const SerialStatus status = Finish(m_write, FALSE);
    if (status.Ok()) return SerialWait::Ready;
    return WaitFailure(static_cast<DWORD>(status.nSystemCode));
  }

 private:
  // Collects a pending operation's end; bPending stays set while it runs.
  SerialStatus Finish(Overlapped& op, BOOL bWait) {
    DWORD dwDone = 0;
    if (GetOverlappedResult(m_hPort, &op.ov, &dwDone, bWait)) {
      op.bPending = false;
      return {};
    }
    const DWORD dwError = GetLastError();
    if (dwError == ERROR_IO_INCOMPLETE) return StatusFromSystemError(ERROR_IO_PENDING);
    op.bPending = false;
    ClearErrors();
    return StatusFromSystemError(static_cast<int>(dwError));
  }

  // A failed transfer leaves the port's error state set; clear it so that
  // the next transfer can run.
  void ClearErrors() {
    DWORD dwErrors = 0;
    ClearCommError(m_hPort, &dwErrors, nullptr);
  }

  std::atomic<HANDLE> m_hPort = INVALID_HANDLE_VALUE;
  DCB m_dcb = {};
  DWORD m_dwMask = 0;
  DWORD m_dwEvent = 0;
  int m_nAbortedWaits = 0;  // comm-event waits in a row that ended aborted
  Overlapped m_write;       // the writer thread's
  Overlapped m_read;        // the reader thread's transfers
  Overlapped m_wait;        // the reader thread's comm-event wait
  std::vector<std::uint8_t> m_writeBuffer;
};

}  // namespace

SerialStatus StatusFromSystemError(int nSystemCode) {
  SerialStatus status;
  status.nSystemCode = nSystemCode;
  switch (static_cast<DWORD>(nSystemCode)) {
    case ERROR_SUCCESS:
      status.nError = SerialError::None;
      break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      status.nError = SerialError::NotFound;
      break;
    // Windows refuses a port that another program holds with "access denied".
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      status.nError = SerialError::Busy;
      break;
    case ERROR_IO_PENDING:
      status.nError = SerialError::WouldBlock;
      break;
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
      status.nError = SerialError::HungUp;
      break;
    case ERROR_INVALID_PARAMETER:
    case ERROR_NOT_SUPPORTED:
      status.nError = SerialError::Unsupported;
      break;
    default:
      status.nError = SerialError::Failed;
      break;
  }
  return status;
}

SerialStatus HungUpStatus() { return StatusFromSystemError(ERROR_DEVICE_NOT_CONNECTED); }
SerialStatus NotOpenStatus() { return StatusFromSystemError(ERROR_INVALID_HANDLE); }
SerialStatus BadSettingStatus() { return StatusFromSystemError(ERROR_INVALID_PARAMETER); }

std::string SystemErrorText(int nSystemCode, std::size_t nMax) {
  char* pText = nullptr;
  const DWORD nChars =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(nSystemCode), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                     reinterpret_cast<char*>(&pText), 0, nullptr);
  std::string text =
      nChars > 0 && pText != nullptr ? std::string(pText, nChars) : "Error " + std::to_string(nSystemCode);
  if (pText != nullptr) LocalFree(pText);
  // The system ends its texts with a line break; the box adds its own.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  if (text.size() > nMax) text.resize(std::min<std::size_t>(nMax, MAX_SYSTEM_TEXT));
  return text;
}

// Windows does not say which program holds a port.
std::string ProgramName(int /*nPid*/) { return {}; }

std::unique_ptr<ISerialDevice> CreateSerialDevice() { return std::make_unique<CWin32SerialDevice>(); }
