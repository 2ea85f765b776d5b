// The window thread's side of the rings: Write queues bytes for the writer,
// ReadByte takes what the reader received.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/loop/MessageLoop.h"
#include "serial/SerialLink.h"
#include "serial/SerialMessages.h"

namespace {

constexpr std::chrono::milliseconds FLUSH_MARGIN{CSerialLink::FLUSH_MARGIN_MS};
constexpr std::chrono::milliseconds FLUSH_SLICE{CSerialLink::FLUSH_SLICE_MS};  // as the stop's

}  // namespace

int CSerialLink::Write(const std::uint8_t* pData, int nCount) {
  int nQueued = 0;
  bool bMark = false;
  while (nCount > 0 && m_bWriterAlive && m_bWriterEnabled && !m_bLineLost) {
    const int nHead = m_nTxHead;
    const int nTail = m_nTxTail.load(std::memory_order_acquire);
    int nRoom = std::min(RING_SIZE - nHead, nCount);
    const int nPos = nHead >= RING_SIZE ? 0 : nHead;
    if (nPos < nTail) nRoom = std::min(nTail - nPos - 1, nCount);  // one byte stays free
    if (nRoom <= 0) {
      if (bMark) {
        m_hWriteRequest.Set();
        bMark = false;
      }
      // A writer stuck in its error box with nobody to show it: the bytes
      // not yet queued are given up rather than the window hung.
      if (m_pWindow == nullptr && m_nBoxesWaiting > 0) break;
      WaitForTxRoom(nTail);
      continue;
    }
    std::memcpy(&m_txRing[nPos], pData, static_cast<std::size_t>(nRoom));
    pData += nRoom;
    nCount -= nRoom;
    nQueued += nRoom;
    bMark = true;
    int nNewHead = nHead + nRoom;
    if (nNewHead > RING_SIZE) nNewHead -= RING_SIZE;
    m_nTxHead.store(nNewHead, std::memory_order_release);
  }
  m_hWriteRequest.Set();
  return nQueued;
}

// Blocks until the writer has moved the tail off nTail or ended. With a
// window, its messages run meanwhile and the writer's progress arrives as a
// message; without one, the wait is on the writer alone.
void CSerialLink::WaitForTxRoom(int nTail) {
  m_bTxWaiting = true;
  const auto bMoved = [&] { return m_nTxTail != nTail || !m_bWriterAlive || m_bLineLost; };
  if (m_pWindow != nullptr && m_pOwner != nullptr) {
    // An error box the writer waits in arrives as a message too.
    m_pWindow->PumpMessages(FALSE);
    if (!bMoved()) m_pOwner->WaitMessage();
  } else {
    std::unique_lock<std::mutex> lock(m_txProgressLock);
    m_txProgress.wait(lock, [&] { return bMoved() || m_nBoxesWaiting > 0; });
  }
  m_bTxWaiting = false;
}

// Called by the writer after it moved the tail, and when a thread ends or
// waits in an error box.
void CSerialLink::AnnounceTxProgress() {
  if (!m_bTxWaiting) return;
  if (m_pWindow != nullptr && m_pOwner != nullptr) m_pOwner->PostMessage(Message{WM_SERIAL_TX_ROOM, 0, 0});
  std::lock_guard<std::mutex> lock(m_txProgressLock);
  m_txProgress.notify_all();
}

// A normal close sends what was queued before it: the writer's shutdown
// would otherwise win over bytes it has not written yet (a closing request
// never reaching the device). The wait ends when the writer has handed the
// last byte to the port, stops, meets trouble (its error box, a lost line),
// the link is stopped from a message handler, or the bytes' time on the line
// plus a margin has passed.
void CSerialLink::Flush() {
  if (!m_bOpen || m_bLineLost || TxRingEmpty()) return;
  const int nHead = m_nTxHead;
  const int nTail = m_nTxTail;
  const std::int64_t nQueued = RingUsed(nHead, nTail);
  const std::int64_t nLineUs = nQueued * m_nLineBitsPerByte * 1000000 / std::max(m_nLineBaud, 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(nLineUs) + FLUSH_MARGIN;
  const auto bDone = [this] {
    return TxRingEmpty() || !m_bOpen || !m_bWriterAlive || m_bLineLost || m_nBoxesWaiting > 0;
  };
  m_bTxWaiting = true;
  while (!bDone() && std::chrono::steady_clock::now() < deadline) {
    if (m_pWindow != nullptr) m_pWindow->PumpMessages(FALSE);
    std::unique_lock<std::mutex> lock(m_txProgressLock);
    m_txProgress.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + FLUSH_SLICE), bDone);
  }
  m_bTxWaiting = false;
}

BOOL CSerialLink::ReadByte(std::uint8_t& byte) {
  std::lock_guard<std::mutex> lock(m_rxTailLock);
  int nTail = m_nRxTail;
  if (m_nRxHead.load(std::memory_order_acquire) == nTail) {
    // Empty: the reader may announce again. It stores the head under this
    // lock and announces after it, so bytes it adds from now on are
    // announced; none can slip in between.
    m_bRxAnnounced = false;
    return FALSE;
  }
  if (nTail >= RING_SIZE) nTail = 0;
  byte = m_rxRing[nTail];
  m_nRxTail = nTail + 1;
  return TRUE;
}
