// The link as the window's thread uses it: opening and configuring the port,
// stopping the threads, closing, purging, RTS and the error box.
#include "serial/SerialLink.h"

#include <chrono>
#include <string>

#include "netport/NetSerialDevice.h"
#include "netport/PortDevice.h"
#include "platform/loop/MessageLoop.h"
#include "ports/machine/PacedLine.h"
#include "ports/machine/PortPath.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "serial/LinkErrorText.h"

namespace {

constexpr int SETTLE_MS = 25;                        // before a purge, as the threads do at their start
constexpr int PUMP_PASSES = 100;                     // message passes after opening and stopping
constexpr int PORT_TIMEOUT_MS = 1000;                // every one of the port's time-outs
constexpr std::chrono::milliseconds STOP_SLICE{50};  // between message passes while the stop waits

const ICalendarClock& SystemClock() {
  static const CSystemCalendarClock clock;
  return clock;
}

// The definition text's part of the line settings; false for a value the
// line cannot have.
bool BuildLine(SerialLine& line, int nBaud, char cParity, int nDataBits, int nStopBits) {
  const std::string parities = "NEOMSneoms";
  if (nBaud <= 0 || parities.find(cParity) == std::string::npos) return false;
  if (nDataBits < 5 || nDataBits > 8 || (nStopBits != 1 && nStopBits != 2)) return false;
  line.nBaud = nBaud;
  line.cParity = cParity;
  line.nDataBits = nDataBits;
  line.nStopBits = nStopBits;
  return true;
}

void ApplyFlowMode(SerialLine& line, int nFlow) {
  line.bRaiseDtr = true;
  line.bRaiseRts = true;
  line.bXonXoff = nFlow == FLOW_XONXOFF;
  line.bRtsCts = nFlow == FLOW_HARDWARE;
}

}  // namespace

CSerialLink::CSerialLink() : CSerialLink(CreatePortDevice()) {}

CSerialLink::CSerialLink(std::unique_ptr<ISerialDevice> pDevice, const ICalendarClock* pClock)
    : m_pDevice(std::move(pDevice)),
      m_clock(pClock != nullptr ? *pClock : SystemClock()),
      m_sleep([](int nMs) { std::this_thread::sleep_for(std::chrono::milliseconds(nMs)); }) {}

CSerialLink::~CSerialLink() {
  StopCore(false);
  m_bOpen = 0;
}

BOOL CSerialLink::Open(IMessageLoop* pOwner, int nPort, int nBaud, char cParity, int nDataBits, int nStopBits,
                       int nFlow, std::uint32_t dwEventMask) {
  WaitCursor(true);
  StopCore(false);
  m_bOpen = 0;
  m_bWritePending = 0;
  m_bReadPending = 0;
  m_hShutdown.Reset();
  m_hWriteRequest.Reset();
  if (m_pErrorBox != nullptr) m_pErrorBox->Rearm();
  // A connection that was lost is not kept for the new speed: it is made anew.
  const bool bWasLost = m_bLineLost.exchange(false);
  m_bLostKnown = false;
  m_bRxAnnounced = false;
  m_pOwner = pOwner;
  m_nPort = nPort;
  m_dwEventMask = dwEventMask;
  m_nLineBaud = nBaud;
  m_nLineBitsPerByte = 1 + nDataBits + (cParity == 'N' || cParity == 'n' ? 0 : 1) + nStopBits;

  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const std::string path = ResolvePortPath(nPort);
  // A new speed on a port that sets it in place (a network port) keeps the
  // connection; every other port is opened again.
  const bool bInPlace = m_pDevice->IsOpen() && m_pDevice->SetsLineInPlace() && path == m_openPath && !bWasLost;
  if (!bInPlace) m_pDevice->Close();
  m_openPath.clear();
  if (m_pWindow != nullptr) m_pWindow->WaitPumping(TRUE, PUMP_PASSES);
  SerialStatus status;
  for (int i = 0; i < OPEN_ATTEMPTS && !bInPlace; ++i) {
    SleepMs(OPEN_RETRY_MS);
    status = m_pDevice->Open(path);
    if (status.Ok()) break;
  }
  if (status.nError == SerialError::Busy && status.nHolderPid == 0) status.nHolderPid = m_pDevice->FindHolder(path);
  m_nOpenFailure = status.nError;
  if (!status.Ok()) {
    ReportError(11, status);
    WaitCursor(false);
    return FALSE;
  }
  m_openPath = path;
  m_bLinePaced = DeviceLineIsPaced(path) ? TRUE : FALSE;
  Configure(nBaud, cParity, nDataBits, nStopBits, nFlow);
  if (!m_pDevice->SetsLineSpeed()) TellNetPortNotice(FormatString(IDS_NET_SPEED_FIXED, nPort, path.c_str()));
  SleepMs(SETTLE_MS);
  m_pDevice->Purge(true, true);
  m_nRxHead = m_nRxTail = m_nTxHead = m_nTxTail = 0;
  m_bOpen = 1;
  WaitCursor(false);
  return TRUE;
}

// The first step that fails is reported with its code and ends the
// configuration; the port stays open with whatever settings it then has.
void CSerialLink::Configure(int nBaud, char cParity, int nDataBits, int nStopBits, int nFlow) {
  m_timeouts = {PORT_TIMEOUT_MS, PORT_TIMEOUT_MS, PORT_TIMEOUT_MS, PORT_TIMEOUT_MS, PORT_TIMEOUT_MS};
  SerialStatus status = m_pDevice->SetTimeouts(m_timeouts);
  if (!status.Ok()) return ReportError(5, status);
  status = m_pDevice->SetEventMask(m_dwEventMask);
  if (!status.Ok()) return ReportError(4, status);
  status = m_pDevice->GetLine(m_line);
  if (!status.Ok()) return ReportError(3, status);
  ApplyFlowMode(m_line, nFlow);
  if (!BuildLine(m_line, nBaud, cParity, nDataBits, nStopBits)) return ReportError(2, BadSettingStatus());
  status = m_pDevice->SetLine(m_line);
  if (!status.Ok()) return ReportError(1, status);
}

// Shared by StopThreads, Open and the destructor. Waits for both threads to
// end, at most until the calendar clock has passed the grace time.
//
// A thread clears its alive flag first and marks its end last, so the stop
// waits for the ends: a thread no longer alive may still be on its way out,
// and letting it go then would leave it touching a link being destroyed.
void CSerialLink::StopCore(bool bPump) {
  if (ThreadsRunning()) {  // a thread counts as alive only while it runs
    m_bOpen = 0;
    const std::int64_t nDeadline = m_clock.Now() + STOP_GRACE_SECONDS;
    // A thread waiting for its error box must not hold up the stop.
    if (m_pErrorBox != nullptr) m_pErrorBox->Release();
    m_hShutdown.Set();
    while (ThreadsRunning()) {
      if (bPump && m_pWindow != nullptr) m_pWindow->PumpMessages(FALSE);
      if (m_clock.Now() >= nDeadline) break;
      std::unique_lock<std::mutex> lock(m_endLock);
      m_threadEnded.wait_for(lock, STOP_SLICE, [this] { return !ThreadsRunning(); });
    }
    m_bWriterAlive = 0;
    m_bReaderAlive = 0;
  }
  ReapThreads();
}

// Joins the threads that have ended. One that outlived the grace time is let
// go, as the link no longer waits for it.
void CSerialLink::ReapThreads() {
  for (auto [pThread, pEnded] :
       {std::pair{&m_writerThread, &m_bWriterEnded}, std::pair{&m_readerThread, &m_bReaderEnded}}) {
    if (!pThread->joinable()) continue;
    if (*pEnded) {
      pThread->join();
    } else {
      pThread->detach();
    }
  }
}

void CSerialLink::StopThreads() {
  WaitCursor(true);
  StopCore(true);
  m_bOpen = 0;
  m_bWritePending = 0;
  m_bReadPending = 0;
  if (m_pWindow != nullptr) m_pWindow->WaitPumping(TRUE, PUMP_PASSES);
  WaitCursor(false);
}

void CSerialLink::Close() {
  WaitCursor(true);
  StopThreads();
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_pDevice->Close();
  }
  WaitCursor(false);
}

void CSerialLink::Purge() {
  SleepMs(SETTLE_MS);
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_pDevice->IsOpen()) m_pDevice->Purge(true, true);
}

void CSerialLink::SetRts(BOOL bOn) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // A line without modem control refuses quietly; nothing is reported.
  if (m_pDevice->IsOpen()) m_pDevice->SetRts(bOn != FALSE);
}

void CSerialLink::ReportError(int nCode, const SerialStatus& status) {
  if (m_pErrorBox != nullptr) m_pErrorBox->Show(LinkErrorBoxText(nCode, m_nPort, status));
}

void CSerialLink::WaitCursor(bool bWait) {
  if (m_pWindow != nullptr) m_pWindow->SetWaitCursor(bWait);
}

void CSerialLink::SleepMs(int nMs) {
  if (m_sleep) m_sleep(nMs);
}
