// The serial device on Windows: a COM port opened for overlapped I/O. A
// write is started and left running (the bytes wait in a buffer of the
// device) until the next write or a wait for room finds it done; the reader
// waits for received bytes with WaitCommEvent and then reads only what is
// queued. A set release event ends every wait at once; closing the port ends
// what is still pending (SetCommMask(0) a comm-event wait, CancelIoEx a
// transfer) and waits for it, within a limit, so that nothing writes into
// freed memory. An operation's event is taken as a hint, never as proof of
// its end: the operation itself is asked, and one whose event came early is
// watched in short slices (the received bytes meanwhile too).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/serial/SerialDevice.h"
#include "platform/serial/SerialErrorTable.h"
#include "platform/serial/Win32Comm.h"

#include "platform/system/Win32.h"

namespace {

constexpr DWORD QUEUE_BYTES = 16384;         // the driver's queues and the write buffer
constexpr int MAX_ABORTED_WAITS = 1000;      // in a row, with nothing received between
constexpr DWORD EARLY_SLICE_MS = 20;         // between looks at an operation whose event came early
constexpr DWORD READ_LIMIT_MS = 3000;        // for a read of bytes already queued
constexpr DWORD CLOSE_LIMIT_MS = 1000;       // for what is pending to end when the port closes
constexpr DWORD CLOSE_WRITE_LIMIT_MS = 500;  // for the last write to end before it is cancelled

HANDLE AsHandle(const CWakeEvent& event) { return LongToHandle(event.Handle()); }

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

// A failure on a port that is open. "Access denied" there means that the
// adapter went away (Windows says so for a pulled USB adapter), not that
// another program holds the port: that can only be met when opening.
SerialStatus OpenPortStatus(DWORD dwError) {
  SerialStatus status = StatusFromSystemError(static_cast<int>(dwError));
  if (status.nError == SerialError::Busy) status.nError = SerialError::HungUp;
  return status;
}

// The calling thread's last failed wait, for the box that reports it.
thread_local SerialStatus t_waitStatus;

SerialWait WaitFailure(const SerialStatus& status) {
  t_waitStatus = status;
  return status.nError == SerialError::HungUp ? SerialWait::HungUp : SerialWait::Failed;
}

// One overlapped operation with its own event (manual reset, as the
// overlapped calls expect), and what the system writes while it runs.
struct Overlapped {
  OVERLAPPED ov = {};
  bool bPending = false;
  // Its event was signalled while it was still pending (Wine does that to a
  // comm-event wait now and then): the event can no longer be trusted to
  // tell its end, so its status is looked at in slices.
  bool bEarly = false;
  DWORD dwEvent = 0;                // a comm-event wait's event word
  std::vector<std::uint8_t> bytes;  // a write's bytes
  Overlapped() { ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr); }
  ~Overlapped() { CloseHandle(ov.hEvent); }
  Overlapped(const Overlapped&) = delete;
  Overlapped& operator=(const Overlapped&) = delete;
  void Arm() {
    const HANDLE hEvent = ov.hEvent;
    ov = {};
    ov.hEvent = hEvent;
    ResetEvent(hEvent);
    bEarly = false;
  }
};

// How one wait for an operation ended.
enum class Step {
  Done,      // the operation ended well
  Failed,    // it ended with an error
  Released,  // the release event was set
  Pending,   // the time slice passed, or the event came early: wait again
};

class CWin32SerialDevice final : public ISerialDevice {
 public:
  explicit CWin32SerialDevice(IWin32Comm& comm) : m_comm(comm) { m_pWrite->bytes.resize(QUEUE_BYTES); }
  ~CWin32SerialDevice() override { Close(); }
  CWin32SerialDevice(const CWin32SerialDevice&) = delete;
  CWin32SerialDevice& operator=(const CWin32SerialDevice&) = delete;

  SerialStatus Open(const std::string& path) override {
    Close();
    if (path.empty()) return StatusFromSystemError(ERROR_FILE_NOT_FOUND);
    // No sharing: a port that another program holds does not open.
    const HANDLE h = m_comm.OpenPort(path.c_str());
    if (h == INVALID_HANDLE_VALUE) return StatusFromSystemError(static_cast<int>(GetLastError()));
    m_comm.SetupComm(h, QUEUE_BYTES, QUEUE_BYTES);
    m_dcb = {};
    m_dcb.DCBlength = sizeof m_dcb;
    m_hPort = h;
    return {};
  }

  // Lets the last write end first: cancelling it would cut off the bytes
  // the driver still holds (a closing request on its way to the device).
  // Then ends what is pending and waits for it, as the system writes into
  // the records and the buffers until it has finished; but not for ever: an
  // operation that a driver never ends is left to it with its record.
  void Close() override {
    const HANDLE h = m_hPort.exchange(INVALID_HANDLE_VALUE);
    if (h == INVALID_HANDLE_VALUE) return;
    WaitWhilePending(h, *m_pWrite, GetTickCount64() + CLOSE_WRITE_LIMIT_MS);
    m_comm.SetCommMask(h, 0);
    m_comm.CancelIoEx(h, nullptr);
    const ULONGLONG nDeadline = GetTickCount64() + CLOSE_LIMIT_MS;
    for (std::unique_ptr<Overlapped>* ppOp : {&m_pWrite, &m_pRead, &m_pWait}) {
      WaitWhilePending(h, **ppOp, nDeadline);
      if ((*ppOp)->bPending) Abandon(*ppOp);
    }
    m_comm.ClosePort(h);
  }

  bool IsOpen() const override { return m_hPort != INVALID_HANDLE_VALUE; }

  SerialStatus SetTimeouts(const SerialTimeouts& timeouts) override {
    COMMTIMEOUTS system = {};
    system.ReadIntervalTimeout = static_cast<DWORD>(timeouts.nReadIntervalMs);
    system.ReadTotalTimeoutMultiplier = static_cast<DWORD>(timeouts.nReadTotalMultiplierMs);
    system.ReadTotalTimeoutConstant = static_cast<DWORD>(timeouts.nReadTotalConstantMs);
    system.WriteTotalTimeoutMultiplier = static_cast<DWORD>(timeouts.nWriteTotalMultiplierMs);
    system.WriteTotalTimeoutConstant = static_cast<DWORD>(timeouts.nWriteTotalConstantMs);
    return m_comm.SetCommTimeouts(m_hPort, &system) ? SerialStatus{} : LastError();
  }

  SerialStatus SetEventMask(std::uint32_t dwMask) override {
    if (!m_comm.SetCommMask(m_hPort, dwMask)) return LastError();
    m_dwMask = dwMask;
    return {};
  }

  SerialStatus GetLine(SerialLine& line) override {
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!m_comm.GetCommState(m_hPort, &dcb)) return LastError();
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
    if (!m_comm.SetCommState(m_hPort, &dcb)) return LastError();
    m_dcb = dcb;
    return {};
  }

  void Purge(bool bTransmit, bool bReceive) override {
    DWORD dwFlags = 0;
    if (bTransmit) dwFlags |= PURGE_TXABORT | PURGE_TXCLEAR;
    if (bReceive) dwFlags |= PURGE_RXABORT | PURGE_RXCLEAR;
    if (dwFlags != 0) m_comm.PurgeComm(m_hPort, dwFlags);
  }

  SerialStatus SetRts(bool bRaise) override {
    return m_comm.EscapeCommFunction(m_hPort, bRaise ? SETRTS : CLRRTS) ? SerialStatus{} : LastError();
  }

  // Takes the bytes into the device's buffer and starts writing them; while
  // an earlier write still runs, takes none (WouldBlock).
  SerialStatus Write(const std::uint8_t* pData, int n, int& nDone) override {
    nDone = 0;
    if (n <= 0) return {};
    Overlapped& op = *m_pWrite;
    if (op.bPending) {
      DWORD dwDone = 0;
      DWORD dwError = 0;
      const Step step = WaitStep(m_hPort, op, nullptr, 0, dwDone, dwError);
      if (step == Step::Pending) return StatusFromSystemError(ERROR_IO_PENDING);
      if (step == Step::Failed) return FailedTransfer(dwError);
    }
    const DWORD nTake = std::min<DWORD>(static_cast<DWORD>(n), QUEUE_BYTES);
    std::memcpy(op.bytes.data(), pData, nTake);
    op.Arm();
    if (!m_comm.WriteFile(m_hPort, op.bytes.data(), nTake, &op.ov)) {
      const DWORD dwError = GetLastError();
      if (dwError != ERROR_IO_PENDING) return FailedTransfer(dwError);
      op.bPending = true;
    }
    nDone = static_cast<int>(nTake);
    return {};
  }

  // Reads bytes that are queued already, so the read ends at once; one that
  // does not end within its limit is cancelled.
  SerialStatus Read(std::uint8_t* pData, int n, int& nDone) override {
    nDone = 0;
    int nWaiting = 0;
    const SerialStatus queued = InQueue(nWaiting);
    if (!queued.Ok()) return queued;
    const DWORD nAsk = static_cast<DWORD>(std::min(n, nWaiting));
    if (nAsk == 0) return StatusFromSystemError(ERROR_IO_PENDING);
    Overlapped& op = *m_pRead;
    op.Arm();
    if (!m_comm.ReadFile(m_hPort, pData, nAsk, &op.ov)) {
      const DWORD dwError = GetLastError();
      if (dwError != ERROR_IO_PENDING) return FailedTransfer(dwError);
      op.bPending = true;
    }
    DWORD dwGot = 0;
    DWORD dwError = 0;
    if (!op.bPending) {
      if (!m_comm.GetOverlappedResult(m_hPort, &op.ov, &dwGot)) dwError = GetLastError();
    } else if (!Finish(op, READ_LIMIT_MS, dwGot, dwError)) {
      m_comm.CancelIoEx(m_hPort, &op.ov);
      if (!Finish(op, CLOSE_LIMIT_MS, dwGot, dwError)) {
        Abandon(m_pRead);
        dwError = WAIT_TIMEOUT;
      }
    }
    if (dwError != 0) return FailedTransfer(dwError);
    nDone = static_cast<int>(dwGot);
    return {};
  }

  SerialStatus InQueue(int& nWaiting) override {
    nWaiting = 0;
    DWORD dwErrors = 0;
    COMSTAT stat = {};
    if (!m_comm.ClearCommError(m_hPort, &dwErrors, &stat)) return OpenPortStatus(GetLastError());
    nWaiting = static_cast<int>(stat.cbInQue);
    return {};
  }

  SerialWait WaitReadable(const CWakeEvent& release) override {
    const HANDLE hRelease = AsHandle(release);
    for (;;) {
      Overlapped& op = *m_pWait;
      // Bytes already queued need no event; a wait that went wrong early
      // stays pending meanwhile.
      if (!op.bPending || op.bEarly) {
        int nWaiting = 0;
        const SerialStatus queued = InQueue(nWaiting);
        if (queued.nError == SerialError::HungUp) return WaitFailure(queued);
        if (nWaiting > 0) {
          m_nAbortedWaits = 0;
          return SerialWait::Ready;
        }
      }
      if (!op.bPending) {
        op.Arm();
        if (m_comm.WaitCommEvent(m_hPort, &op.dwEvent, &op.ov)) continue;  // an event came at once: look again
        const DWORD dwError = GetLastError();
        if (dwError == ERROR_INVALID_PARAMETER) {
          // No events to wait for (the mask is empty): only the release can end this.
          return release.WaitFor(-1) ? SerialWait::Released : WaitFailure(LastError());
        }
        if (dwError != ERROR_IO_PENDING) return WaitFailure(FailedStatus(dwError));
        op.bPending = true;
      }
      DWORD dwDone = 0;
      DWORD dwError = 0;
      const bool bWasEarly = op.bEarly;
      switch (WaitStep(m_hPort, op, hRelease, op.bEarly ? EARLY_SLICE_MS : INFINITE, dwDone, dwError)) {
        case Step::Released:
          return SerialWait::Released;
        case Step::Pending:
          // The first early signal: ask the driver to end the wait (setting the
          // mask ends a pending comm-event wait), so that a fresh one can begin.
          if (!bWasEarly && op.bEarly) m_comm.SetCommMask(m_hPort, m_dwMask);
          continue;
        case Step::Done:
          m_nAbortedWaits = 0;
          continue;
        case Step::Failed: {
          if (release.IsSet()) return SerialWait::Released;
          // A purge of the receive side ends a pending wait too: that is a
          // wake-up, not a failure. Only a port that ends every wait at once
          // (nothing could ever be waited for) counts as failed.
          const SerialStatus status = FailedStatus(dwError);
          if (status.nError == SerialError::HungUp || dwError != ERROR_OPERATION_ABORTED ||
              ++m_nAbortedWaits > MAX_ABORTED_WAITS) {
            return WaitFailure(status);
          }
          continue;
        }
      }
    }
  }

  SerialWait WaitWritable(const CWakeEvent& release) override {
    Overlapped& op = *m_pWrite;
    while (op.bPending) {
      DWORD dwDone = 0;
      DWORD dwError = 0;
      switch (WaitStep(m_hPort, op, AsHandle(release), op.bEarly ? EARLY_SLICE_MS : INFINITE, dwDone, dwError)) {
        case Step::Released:
          return SerialWait::Released;
        case Step::Failed:
          if (release.IsSet()) return SerialWait::Released;
          return WaitFailure(FailedStatus(dwError));
        default:
          break;
      }
    }
    return SerialWait::Ready;
  }

  SerialStatus LastWaitStatus() const override { return t_waitStatus; }

 private:
  SerialStatus LastError() const { return OpenPortStatus(GetLastError()); }

  // One wait for op, at most dwSliceMs, and then a look at the operation
  // itself: its event alone does not prove that it has ended.
  Step WaitStep(HANDLE hPort, Overlapped& op, HANDLE hRelease, DWORD dwSliceMs, DWORD& dwDone, DWORD& dwError) {
    const HANDLE handles[2] = {hRelease, op.ov.hEvent};
    const DWORD nHandles = hRelease != nullptr ? 2 : 1;
    const DWORD r = WaitForMultipleObjects(nHandles, hRelease != nullptr ? handles : handles + 1, FALSE, dwSliceMs);
    if (hRelease != nullptr && r == WAIT_OBJECT_0) return Step::Released;
    const bool bSignalled = r == WAIT_OBJECT_0 + nHandles - 1;
    dwError = 0;
    if (m_comm.GetOverlappedResult(hPort, &op.ov, &dwDone)) {
      op.bPending = false;
      return Step::Done;
    }
    dwError = GetLastError();
    if (dwError != ERROR_IO_INCOMPLETE) {
      op.bPending = false;
      return Step::Failed;
    }
    dwError = 0;
    if (bSignalled) {
      // Reset, or every later wait on it would return at once. An end that
      // slips in between is caught by the next slice's look.
      ResetEvent(op.ov.hEvent);
      op.bEarly = true;
    }
    return Step::Pending;
  }

  // Waits on the port h (no longer m_hPort when closing) until op has ended
  // or the deadline has passed.
  void WaitWhilePending(HANDLE h, Overlapped& op, ULONGLONG nDeadline) {
    DWORD dwDone = 0;
    DWORD dwError = 0;
    while (op.bPending && GetTickCount64() < nDeadline) {
      const auto nLeft = static_cast<DWORD>(nDeadline - GetTickCount64());
      WaitStep(h, op, nullptr, std::min(nLeft, EARLY_SLICE_MS), dwDone, dwError);
    }
  }

  // Waits for op to end within nLimitMs; false while it still runs.
  bool Finish(Overlapped& op, DWORD nLimitMs, DWORD& dwDone, DWORD& dwError) {
    const ULONGLONG nDeadline = GetTickCount64() + nLimitMs;
    while (op.bPending) {
      const ULONGLONG nNow = GetTickCount64();
      if (nNow >= nDeadline) return false;
      const auto nLeft = static_cast<DWORD>(nDeadline - nNow);
      WaitStep(m_hPort, op, nullptr, op.bEarly ? std::min(nLeft, EARLY_SLICE_MS) : nLeft, dwDone, dwError);
    }
    return true;
  }

  // A record whose operation the driver never ended stays the driver's: it
  // may still write into it. The device goes on with a fresh one.
  static void Abandon(std::unique_ptr<Overlapped>& pOp) {
    std::vector<std::uint8_t> bytes = std::move(pOp->bytes);
    static_cast<void>(pOp.release());
    pOp = std::make_unique<Overlapped>();
    pOp->bytes = std::vector<std::uint8_t>(bytes.size());
  }

  // A failed operation on the open port. An abort that was not ours (the
  // adapter went away while the operation ran) shows in the port's state.
  SerialStatus FailedStatus(DWORD dwError) {
    if (dwError == ERROR_OPERATION_ABORTED) {
      DWORD dwErrors = 0;
      COMSTAT stat = {};
      if (!m_comm.ClearCommError(m_hPort, &dwErrors, &stat)) {
        const SerialStatus state = OpenPortStatus(GetLastError());
        if (state.nError == SerialError::HungUp) return state;
      }
    }
    return OpenPortStatus(dwError);
  }

  // A failed transfer leaves the port's error state set; clear it so that
  // the next transfer can run.
  SerialStatus FailedTransfer(DWORD dwError) {
    const SerialStatus status = FailedStatus(dwError);
    DWORD dwErrors = 0;
    m_comm.ClearCommError(m_hPort, &dwErrors, nullptr);
    return status;
  }

  IWin32Comm& m_comm;
  std::atomic<HANDLE> m_hPort = INVALID_HANDLE_VALUE;
  DCB m_dcb = {};
  DWORD m_dwMask = 0;
  int m_nAbortedWaits = 0;  // comm-event waits in a row that ended aborted
  // On the heap, so that one a driver never gives back can be left to it.
  std::unique_ptr<Overlapped> m_pWrite = std::make_unique<Overlapped>();  // the writer thread's
  std::unique_ptr<Overlapped> m_pRead = std::make_unique<Overlapped>();   // the reader thread's transfers
  std::unique_ptr<Overlapped> m_pWait = std::make_unique<Overlapped>();   // the reader thread's comm-event wait
};

}  // namespace

std::span<const SerialErrorEntry> SystemSerialErrors() {
  static constexpr SerialErrorEntry ERRORS[] = {
      {static_cast<int>(ERROR_SUCCESS), SerialError::None},
      {static_cast<int>(ERROR_FILE_NOT_FOUND), SerialError::NotFound},
      {static_cast<int>(ERROR_PATH_NOT_FOUND), SerialError::NotFound},
      // Windows refuses a port that another program holds with "access denied".
      {static_cast<int>(ERROR_ACCESS_DENIED), SerialError::Busy},
      {static_cast<int>(ERROR_SHARING_VIOLATION), SerialError::Busy},
      {static_cast<int>(ERROR_IO_PENDING), SerialError::WouldBlock},
      {static_cast<int>(WSAEWOULDBLOCK), SerialError::WouldBlock},
      // A network port's connection ended.
      {static_cast<int>(WSAECONNRESET), SerialError::HungUp},
      {static_cast<int>(WSAECONNABORTED), SerialError::HungUp},
      {static_cast<int>(WSAESHUTDOWN), SerialError::HungUp},
      {static_cast<int>(WSAENOTCONN), SerialError::HungUp},
      {static_cast<int>(WSAECONNREFUSED), SerialError::Unreachable},
      {static_cast<int>(WSAENETUNREACH), SerialError::Unreachable},
      {static_cast<int>(WSAEHOSTUNREACH), SerialError::Unreachable},
      {static_cast<int>(WSAETIMEDOUT), SerialError::Unreachable},
      {static_cast<int>(WSAHOST_NOT_FOUND), SerialError::Unreachable},
      {static_cast<int>(WSANO_DATA), SerialError::Unreachable},
      // The adapter or the device behind the port went away.
      {static_cast<int>(ERROR_NOT_READY), SerialError::HungUp},
      {static_cast<int>(ERROR_BAD_COMMAND), SerialError::HungUp},
      {static_cast<int>(ERROR_GEN_FAILURE), SerialError::HungUp},
      {static_cast<int>(ERROR_DEVICE_NOT_CONNECTED), SerialError::HungUp},
      {static_cast<int>(ERROR_DEVICE_REMOVED), SerialError::HungUp},
      {static_cast<int>(ERROR_INVALID_PARAMETER), SerialError::Unsupported},
      {static_cast<int>(ERROR_NOT_SUPPORTED), SerialError::Unsupported},
  };
  return ERRORS;
}

SerialStatus HungUpStatus() { return StatusFromSystemError(ERROR_DEVICE_NOT_CONNECTED); }
SerialStatus NotOpenStatus() { return StatusFromSystemError(ERROR_INVALID_HANDLE); }
SerialStatus BadSettingStatus() { return StatusFromSystemError(ERROR_INVALID_PARAMETER); }

std::unique_ptr<ISerialDevice> CreateWin32SerialDevice(IWin32Comm& comm) {
  return std::make_unique<CWin32SerialDevice>(comm);
}

std::unique_ptr<ISerialDevice> CreateSystemSerialDevice() { return CreateWin32SerialDevice(SystemWin32Comm()); }
