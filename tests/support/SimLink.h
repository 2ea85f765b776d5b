// A link wired to the emulator's device library in virtual time, for session
// tests: what the session writes reaches the device at the loop's time, and
// what the device sends arrives when it is due, announced with WM_SERIAL_RX
// as the link's reader would.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <vector>

#include "serial/LinkSeam.h"
#include "session/UpdateDlg.h"
#include "tests/support/VirtualMessageLoop.h"
#include "tools/loader-sim/Device.h"

class CSimLink final : public ISerialLink {
 public:
  CSimLink(CVirtualMessageLoop& loop, loadersim::CLoaderDevice& device) : m_loop(loop), m_device(device) {}

  BOOL Open(IMessageLoop* pOwner, int nPort, int nBaud, char cParity, int, int nStopBits, int, std::uint32_t) override {
    StopThreads();
    opens.push_back({m_loop.NowMs(), nPort, nBaud, cParity, nStopBits});
    if (!bOpenSucceeds) return FALSE;
    m_pOwner = pOwner;
    m_nPort = nPort;
    m_device.SetLine(nBaud, cParity, nStopBits);
    m_bOpen = TRUE;
    return TRUE;
  }
  BOOL StartThreads(int) override {
    if (!m_bOpen) return FALSE;
    m_bRunning = true;
    ++m_nGeneration;
    DropDue();  // what the device said while nobody listened is gone
    ScheduleDelivery();
    return TRUE;
  }
  BOOL IsOpen() const override { return m_bOpen; }
  void StopThreads() override {
    m_bOpen = FALSE;
    m_bRunning = false;
    ++m_nGeneration;  // deliveries already scheduled come to nothing
  }
  void Close() override {
    StopThreads();
    m_rx.clear();
  }
  void SetRts(BOOL bOn) override { rts.push_back({m_loop.NowMs(), bOn}); }
  void Purge() override { m_rx.clear(); }
  int Write(const std::uint8_t* pData, int n) override {
    if (n <= 0) return 0;
    written.insert(written.end(), pData, pData + n);
    if (!m_bRunning || (swallow && swallow(pData, n))) return n;
    m_device.Receive(m_loop.NowMs(), pData, static_cast<std::size_t>(n));
    ScheduleDelivery();
    return n;
  }
  BOOL IsLinePaced() const override { return bPaced; }
  BOOL ReadByte(std::uint8_t& byte) override {
    if (m_rx.empty()) return FALSE;
    byte = m_rx.front();
    m_rx.pop_front();
    return TRUE;
  }

  // Clears what was written so far, e.g. to look at one phase alone.
  void ForgetWritten() { written.clear(); }

  struct OpenCall {
    std::int64_t nAtMs;
    int nPort;
    int nBaud;
    char cParity;
    int nStopBits;
  };
  struct RtsChange {
    std::int64_t nAtMs;
    BOOL bOn;
  };

  BOOL bOpenSucceeds = TRUE;
  BOOL bPaced = FALSE;  // what the link says of the line; SimSession follows the device's pacing
  // A write for which this gives true is lost on the way to the device.
  std::function<bool(const std::uint8_t*, int)> swallow;
  std::vector<OpenCall> opens;
  std::vector<RtsChange> rts;
  std::vector<std::uint8_t> written;  // every byte the session queued, in order

 private:
  static constexpr std::int64_t NEVER = std::numeric_limits<std::int64_t>::max();

  void ScheduleDelivery() {
    const std::int64_t nNext = m_device.NextTransmitMs();
    if (nNext == NEVER || nNext >= m_nScheduledMs) return;
    m_nScheduledMs = nNext;
    m_loop.ScheduleAt(nNext, [this, nGeneration = m_nGeneration] { Deliver(nGeneration); });
  }

  void Deliver(std::uint64_t nGeneration) {
    m_nScheduledMs = NEVER;
    if (nGeneration != m_nGeneration || !m_bRunning) return;
    m_out.clear();
    m_device.Transmit(m_loop.NowMs(), m_out);
    if (!m_out.empty()) {
      m_rx.insert(m_rx.end(), m_out.begin(), m_out.end());
      m_pOwner->PostMessage(Message{WM_SERIAL_RX, m_out.size(), m_nPort});
    }
    ScheduleDelivery();
  }

  void DropDue() {
    m_out.clear();
    m_device.Transmit(m_loop.NowMs(), m_out);
    m_nScheduledMs = NEVER;
  }

  CVirtualMessageLoop& m_loop;
  loadersim::CLoaderDevice& m_device;
  IMessageLoop* m_pOwner = nullptr;
  int m_nPort = 0;
  BOOL m_bOpen = FALSE;
  bool m_bRunning = false;
  std::uint64_t m_nGeneration = 0;
  std::int64_t m_nScheduledMs = NEVER;
  std::deque<std::uint8_t> m_rx;
  std::vector<std::uint8_t> m_out;
};
