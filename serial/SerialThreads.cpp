// The writer and reader threads: the writer empties the transmit ring into
// the port, the reader fills the receive ring and announces it.
#include <algorithm>
#include <system_error>

#include "netport/NetAddress.h"
#include "platform/loop/MessageLoop.h"
#include "platform/system/SystemError.h"
#include "serial/LinkErrorText.h"
#include "serial/SerialLink.h"
#include "serial/SerialMessages.h"

namespace {

constexpr int THREAD_SETTLE_MS = 25;       // before a thread purges its side of the port
constexpr int FAILED_WAIT_PAUSE_MS = 250;  // before the reader waits again after a failed wait

// What a wait that ended neither ready nor released says: the device's own
// error where it tells one, else that the line was lost or the port closed.
SerialStatus FailedWaitStatus(const ISerialDevice& device, SerialWait wait) {
  SerialStatus status = device.LastWaitStatus();
  if (status.nSystemCode == 0) return wait == SerialWait::HungUp ? HungUpStatus() : NotOpenStatus();
  if (wait == SerialWait::HungUp) status.nError = SerialError::HungUp;
  return status;
}

}  // namespace

BOOL CSerialLink::StartThreads(int nMask) {
  m_nRxHead = m_nRxTail = m_nTxHead = m_nTxTail = 0;
  m_bWritePending = 0;
  m_bReadPending = 0;
  m_bRxAnnounced = false;
  ReapThreads();
  if ((nMask & THREAD_WRITER) != 0) {
    m_bWriterEnabled = 1;
    if (!Spawn(m_writerThread, &CSerialLink::WriterThread)) {
      m_bWriterEnabled = 0;
      return FALSE;
    }
  }
  if ((nMask & THREAD_READER) != 0) {
    m_bReaderEnabled = 1;
    if (!Spawn(m_readerThread, &CSerialLink::ReaderThread)) {
      m_bReaderEnabled = 0;
      // Without a reader the writer is told to stop, within the grace time.
      if (m_bWriterEnabled) {
        const int bOpen = m_bOpen;
        StopCore(false);
        m_bOpen = bOpen;
      }
      return FALSE;
    }
  }
  return TRUE;
}

// The thread counts as alive from its start, so that a Write or a stop right
// after StartThreads sees it. A thread of the same kind still running (or one
// that cannot be started) fails the start.
bool CSerialLink::Spawn(std::thread& thread, void (CSerialLink::*pBody)()) {
  const bool bWriter = &thread == &m_writerThread;
  std::atomic<int>& bAlive = bWriter ? m_bWriterAlive : m_bReaderAlive;
  std::atomic<bool>& bEnded = bWriter ? m_bWriterEnded : m_bReaderEnded;
  if (thread.joinable()) return false;
  bAlive = 1;
  bEnded = false;
  try {
    thread = std::thread(pBody, this);
  } catch (const std::system_error&) {
    bAlive = 0;
    bEnded = true;
    return false;
  }
  return true;
}

void CSerialLink::ThreadEnded(std::atomic<int>& bAlive, std::atomic<int>& bEnabled, std::atomic<bool>& bEnded) {
  bAlive = 0;
  bEnabled = 0;
  AnnounceTxProgress();  // a Write waiting for room must see the writer go
  std::lock_guard<std::mutex> lock(m_endLock);
  bEnded = true;
  m_threadEnded.notify_all();
}

void CSerialLink::ReportThreadError(int nCode, const SerialStatus& status, const std::atomic<int>& bAlive) {
  if (!bAlive) return;
  if (status.nError == SerialError::HungUp) return LoseLine(nCode, status);
  ++m_nBoxesWaiting;
  AnnounceTxProgress();
  ReportError(nCode, status);
  --m_nBoxesWaiting;
}

// The device is gone: the link closes at once, and every wait of the
// session leaves. The box is handed to the window's thread first, so that
// the box comes before whatever the session shows on finding the link
// closed; nobody waits for it, as there is nothing left to go on with.
void CSerialLink::LoseLine(int nCode, const SerialStatus& status) {
  if (m_bLineLost.exchange(true)) return;  // said once, by whichever thread met it first
  {
    std::lock_guard<std::mutex> lock(m_lostLock);
    m_lostReason = SystemErrorText(status.nSystemCode);
  }
  m_bLostKnown = true;
  const bool bNetwork = LooksLikeNetAddress(m_openPath);
  if (m_pErrorBox != nullptr) m_pErrorBox->Tell(LinkErrorBoxText(nCode, m_nPort, status, bNetwork));
  m_bOpen = 0;
  AnnounceTxProgress();  // a Write waiting for room gives up
  AnnounceRx(0);         // a wait of the window's thread looks again
}

std::string CSerialLink::LineLostReason() const {
  if (!m_bLostKnown) return {};
  std::lock_guard<std::mutex> lock(m_lostLock);
  return m_lostReason;
}

// One WM_SERIAL_RX at a time: the next only once the window has found the
// ring empty (ReadByte), which it does on every message it takes.
void CSerialLink::AnnounceRx(int nGot) {
  if (m_pOwner == nullptr || m_bRxAnnounced.exchange(true)) return;
  m_pOwner->PostMessage(Message{WM_SERIAL_RX, static_cast<WPARAM>(nGot), static_cast<LPARAM>(m_nPort)});
}

void CSerialLink::WriterThread() {
  if (!m_hShutdown.WaitFor(THREAD_SETTLE_MS)) {
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    if (m_pDevice->IsOpen()) m_pDevice->Purge(true, false);
  }
  while (m_bWriterAlive && m_bWriterEnabled) {
    if (WaitForEither(m_hShutdown, m_hWriteRequest) == 0) break;
    DrainTxRing();
  }
  ThreadEnded(m_bWriterAlive, m_bWriterEnabled, m_bWriterEnded);
}

// Writes at most the two segments of the ring that are queued now. The
// request is reset before the indices are read, so bytes that Write queues
// meanwhile leave it set for the next drain.
void CSerialLink::DrainTxRing() {
  m_hWriteRequest.Reset();
  while (m_nTxHead != m_nTxTail && m_bWriterAlive) {
    int nTail = m_nTxTail;
    if (nTail >= RING_SIZE) nTail = 0;
    const int nHead = m_nTxHead.load(std::memory_order_acquire);
    const int n = nHead > nTail ? nHead - nTail : RING_SIZE - nTail;
    WriteSegment(&m_txRing[nTail], n);
    // The whole segment counts as sent, also after a failure. The store and
    // the waiting flag's load in AnnounceTxProgress are both sequentially
    // consistent, as are the flag's store and the tail's load on the waiting
    // side: either the waiter sees this tail or the writer sees the flag, so
    // the wake-up cannot be missed (a release store could let the flag's load
    // pass it).
    m_nTxTail.store(nTail + n, std::memory_order_seq_cst);
    AnnounceTxProgress();
    if (nTail + n < RING_SIZE) return;
  }
}

// Keeps writing until the segment is out, the link stops or the port fails:
// the port may take fewer bytes than offered.
void CSerialLink::WriteSegment(const std::uint8_t* pData, int n) {
  // A line that is gone takes nothing: what is queued is dropped.
  while (n > 0 && m_bWriterAlive && !m_bLineLost) {
    int nDone = 0;
    SerialStatus status;
    {
      std::lock_guard<std::recursive_mutex> lock(m_lock);
      status = m_pDevice->IsOpen() ? m_pDevice->Write(pData, n, nDone) : NotOpenStatus();
    }
    pData += nDone;
    n -= nDone;
    if (n == 0) return;
    if (!status.Ok() && status.nError != SerialError::WouldBlock) {
      return ReportThreadError(7, status, m_bWriterAlive);
    }
    m_bWritePending = 1;
    const SerialWait wait = m_pDevice->WaitWritable(m_hShutdown);
    m_bWritePending = 0;
    if (wait == SerialWait::Released) return;
    if (wait != SerialWait::Ready) {
      return ReportThreadError(8, FailedWaitStatus(*m_pDevice, wait), m_bWriterAlive);
    }
  }
}

void CSerialLink::ReaderThread() {
  if (!m_hShutdown.WaitFor(THREAD_SETTLE_MS)) {
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    if (m_pDevice->IsOpen()) m_pDevice->Purge(false, true);
  }
  // A device that went away is reported once; then only the stop is awaited.
  // Any other failed wait is reported (once while it repeats) and the
  // reader goes on after a pause.
  bool bDeviceGone = (m_dwEventMask & EV_RXCHAR) == 0;
  int nLastFailure = 0;
  while (m_bReaderAlive && m_bReaderEnabled) {
    if (bDeviceGone || m_bLineLost) {
      m_hShutdown.WaitFor(-1);
      break;
    }
    const SerialWait wait = m_pDevice->WaitReadable(m_hShutdown);
    if (wait == SerialWait::Released) break;
    if (wait == SerialWait::Ready) {
      nLastFailure = 0;
      FillRxRing();
      continue;
    }
    const SerialStatus status = FailedWaitStatus(*m_pDevice, wait);
    bDeviceGone = wait == SerialWait::HungUp;
    if (bDeviceGone || status.nSystemCode != nLastFailure) ReportThreadError(6, status, m_bReaderAlive);
    nLastFailure = status.nSystemCode;
    if (!bDeviceGone && m_hShutdown.WaitFor(FAILED_WAIT_PAUSE_MS)) break;
  }
  ThreadEnded(m_bReaderAlive, m_bReaderEnabled, m_bReaderEnded);
}

void CSerialLink::FillRxRing() {
  while (m_bReaderAlive && m_bReaderEnabled) {
    int nWaiting = 0;
    SerialStatus status;
    {
      std::lock_guard<std::recursive_mutex> lock(m_lock);
      status = m_pDevice->InQueue(nWaiting);
    }
    if (!status.Ok() || nWaiting <= 0) return;
    const int nGot = ReadIntoRing(nWaiting);
    if (!m_bReaderAlive || !m_bReaderEnabled) return;
    // The head was stored under the tail's lock, before this: a window that
    // found the ring empty has cleared the flag first, so either it reads
    // these bytes or this post goes out.
    if (m_nRxHead != m_nRxTail) AnnounceRx(nGot);
  }
}

int CSerialLink::ReadIntoRing(int nWaiting) {
  SerialStatus status;
  int nGot = ReadOnce(nWaiting, status);
  if (status.nError == SerialError::WouldBlock) {
    m_bReadPending = 1;
    const SerialWait wait = m_pDevice->WaitReadable(m_hShutdown);
    m_bReadPending = 0;
    if (wait == SerialWait::Ready) {
      nGot = ReadOnce(nWaiting, status);
      if (!status.Ok() && status.nError != SerialError::WouldBlock) ReportThreadError(10, status, m_bReaderAlive);
    } else if (wait != SerialWait::Released) {
      ReportThreadError(10, FailedWaitStatus(*m_pDevice, wait), m_bReaderAlive);
    }
  } else if (!status.Ok()) {
    ReportThreadError(9, status, m_bReaderAlive);
  }
  return nGot;
}

// One read of waiting bytes into the ring, then the overrun rule: a full
// ring loses its oldest bytes, never the newest.
int CSerialLink::ReadOnce(int nWaiting, SerialStatus& status) {
  std::lock_guard<std::mutex> tailLock(m_rxTailLock);
  const int nHead = m_nRxHead;
  const int nTail = m_nRxTail;
  const int nPos = nHead >= RING_SIZE ? 0 : nHead;
  const int n = std::min(RING_SIZE - nPos, nWaiting);
  int nGot = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    status = m_pDevice->IsOpen() ? m_pDevice->Read(&m_rxRing[nPos], n, nGot) : NotOpenStatus();
  }
  if (nGot <= 0) return 0;
  const int nUsed = RingUsed(nHead, nTail);
  int nNewHead = nHead + nGot;
  if (nNewHead > RING_SIZE) nNewHead -= RING_SIZE;
  int nNewTail = nTail;
  const int nExcess = nUsed + nGot - RING_SIZE;
  if (nExcess > 0) {
    nNewTail += nExcess;
    if (nNewTail > RING_SIZE) nNewTail -= RING_SIZE;
  }
  // A full ring must not read as empty.
  if (nNewHead == nNewTail && ++nNewTail > RING_SIZE) nNewTail -= RING_SIZE;
  m_nRxTail = nNewTail;
  m_nRxHead.store(nNewHead, std::memory_order_release);
  return nGot;
}
