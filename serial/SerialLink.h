// The production serial link: a port with a writer and a reader thread.
// Only the program's start-up, the link's own files, its tests and the
// benchmarks build or construct one; everyone else holds the seam
// (LinkSeam.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/serial/SerialDevice.h"
#include "platform/system/CalendarClock.h"
#include "platform/system/Types.h"
#include "platform/system/WakeEvent.h"
#include "serial/LinkErrorBox.h"
#include "serial/LinkSeam.h"

// The program's way to the device: a port with a writer thread that empties
// the transmit ring into it and a reader thread that fills the receive ring
// from it and announces the bytes with WM_SERIAL_RX. Every operation but the
// threads' own runs on the window's thread.
class CSerialLink final : public ISerialLink {
 public:
  static constexpr int RING_SIZE = 16384;       // bytes in each ring
  static constexpr int STOP_GRACE_SECONDS = 4;  // longest wait for the threads to end
  static constexpr int OPEN_ATTEMPTS = 7;
  static constexpr int OPEN_RETRY_MS = 100;
  // A flush waits for the queued bytes' time on the line and this margin
  // (the threads' scheduling, the port's driver), running the window's
  // messages once a slice.
  static constexpr int FLUSH_MARGIN_MS = 500;
  static constexpr int FLUSH_SLICE_MS = 50;
  // Bytes held in a ring between its tail (next to take) and head (next free).
  static constexpr int RingUsed(int nHead, int nTail) {
    return nTail <= nHead ? nHead - nTail : RING_SIZE - nTail + nHead;
  }

  // The system's serial device and calendar clock.
  CSerialLink();
  // pClock: null for the system's clock; it must outlive the link.
  explicit CSerialLink(std::unique_ptr<ISerialDevice> pDevice, const ICalendarClock* pClock = nullptr);
  ~CSerialLink() override;
  CSerialLink(const CSerialLink&) = delete;
  CSerialLink& operator=(const CSerialLink&) = delete;

  BOOL Open(IMessageLoop* pOwner, int nPort, int nBaud, char cParity, int nDataBits, int nStopBits, int nFlow,
            std::uint32_t dwEventMask) override;
  BOOL StartThreads(int nMask) override;
  BOOL IsOpen() const override { return m_bOpen; }
  void StopThreads() override;
  void Close() override;
  void SetRts(BOOL bOn) override;
  void Purge() override;
  int Write(const std::uint8_t* pData, int nCount) override;
  BOOL ReadByte(std::uint8_t& byte) override;
  void Flush() override;
  void SetWindow(ILinkWindow* pWindow) override { m_pWindow = pWindow; }
  BOOL IsLinePaced() const override { return m_bLinePaced; }
  BOOL SetsLineSpeed() const override { return m_pDevice->SetsLineSpeed() ? TRUE : FALSE; }
  BOOL LineLost() const override { return m_bLostKnown ? TRUE : FALSE; }
  std::string LineLostReason() const override;
  SerialError OpenFailure() const override { return m_nOpenFailure; }

  // How the window's thread sleeps between open attempts and before a purge;
  // a test gives one that only counts, so that its attempts cost no time.
  using Sleeper = std::function<void(int nMs)>;
  void SetSleeper(Sleeper sleep) { m_sleep = std::move(sleep); }

  // Where the error boxes go; null shows none. It must outlive the link.
  void SetErrorBox(ILinkErrorBox* pBox) { m_pErrorBox = pBox; }
  // Shows the "Communication Error" box for nCode with the system's text.
  void ReportError(int nCode, const SerialStatus& status);

  // Read-only views for tests and benchmarks.
  int TxHead() const { return m_nTxHead; }
  int TxTail() const { return m_nTxTail; }
  int RxHead() const { return m_nRxHead; }
  int RxTail() const { return m_nRxTail; }
  bool WriterAlive() const { return m_bWriterAlive != 0; }
  bool ReaderAlive() const { return m_bReaderAlive != 0; }
  bool WritePending() const { return m_bWritePending != 0; }
  // Both threads ended by themselves; false while one runs or after the
  // stop let one go at the grace time.
  bool ThreadsEnded() const { return m_bWriterEnded && m_bReaderEnded; }

 private:
  // Opening (SerialLink.cpp).
  void Configure(int nBaud, char cParity, int nDataBits, int nStopBits, int nFlow);
  void StopCore(bool bPump);
  void ReapThreads();
  void WaitCursor(bool bWait);
  void SleepMs(int nMs);

  // Threads (SerialThreads.cpp).
  bool Spawn(std::thread& thread, void (CSerialLink::*pBody)());
  void WriterThread();
  void DrainTxRing();
  void WriteSegment(const std::uint8_t* pData, int n);
  void ReaderThread();
  void FillRxRing();
  int ReadIntoRing(int nWaiting);
  int ReadOnce(int nWaiting, SerialStatus& status);
  void ThreadEnded(std::atomic<int>& bAlive, std::atomic<int>& bEnabled, std::atomic<bool>& bEnded);
  // A thread of ours (not one let go after the grace time) has not ended yet.
  bool ThreadsRunning() const {
    return (m_writerThread.joinable() && !m_bWriterEnded) || (m_readerThread.joinable() && !m_bReaderEnded);
  }
  void ReportThreadError(int nCode, const SerialStatus& status, const std::atomic<int>& bAlive);
  void LoseLine(int nCode, const SerialStatus& status);
  void AnnounceRx(int nGot);

  // Rings (SerialRings.cpp).
  void WaitForTxRoom(int nTail);
  void AnnounceTxProgress();
  bool TxRingEmpty() const { return m_nTxHead == m_nTxTail; }

  std::atomic<int> m_bOpen = 0;
  std::thread m_writerThread;
  std::thread m_readerThread;
  std::recursive_mutex m_lock;  // the device while it is replaced, configured, closed or an I/O starts
  std::atomic<int> m_bWriterAlive = 0;
  std::atomic<int> m_bReaderAlive = 0;
  std::atomic<int> m_bWriterEnabled = 0;
  std::atomic<int> m_bReaderEnabled = 0;
  std::atomic<int> m_bWritePending = 0;
  std::atomic<int> m_bReadPending = 0;
  CWakeEvent m_hShutdown;      // set: both threads end; stays set until Open
  CWakeEvent m_hWriteRequest;  // set: the transmit ring has new bytes
  std::unique_ptr<ISerialDevice> m_pDevice;
  const ICalendarClock& m_clock;
  SerialTimeouts m_timeouts;
  SerialLine m_line;
  IMessageLoop* m_pOwner = nullptr;
  ILinkWindow* m_pWindow = nullptr;
  ILinkErrorBox* m_pErrorBox = nullptr;
  Sleeper m_sleep;
  int m_nPort = 0;
  std::string m_openPath;  // what the device was opened at, while it is open
  std::uint32_t m_dwEventMask = 0;
  int m_nLineBaud = 0;                             // the speed Open set, for the time queued bytes take
  int m_nLineBitsPerByte = 0;                      // start, data, parity and stop bits
  SerialError m_nOpenFailure = SerialError::None;  // why the last Open failed
  BOOL m_bLinePaced = FALSE;                       // learnt from the device when it opens

  // The threads' ends, which the stop waits for.
  std::mutex m_endLock;
  std::condition_variable m_threadEnded;
  std::atomic<bool> m_bWriterEnded = true;
  std::atomic<bool> m_bReaderEnded = true;
  // A hang-up is reported once, by whichever thread meets it first; it
  // closes the link until the next Open.
  std::atomic<bool> m_bLineLost = false;
  std::atomic<bool> m_bLostKnown = false;  // set once the reason below is stored
  mutable std::mutex m_lostLock;
  std::string m_lostReason;

  std::uint8_t m_rxRing[RING_SIZE] = {};
  std::atomic<int> m_nRxHead = 0;
  std::atomic<int> m_nRxTail = 0;
  // Keeps ReadByte and the overrun rule, both of which move the receive
  // tail, apart, and ReadByte off bytes that a read is replacing.
  std::mutex m_rxTailLock;
  // A WM_SERIAL_RX is on its way and the window has not yet found the ring
  // empty: the reader posts no other, so a flood cannot fill the queue.
  std::atomic<bool> m_bRxAnnounced = false;

  std::uint8_t m_txRing[RING_SIZE] = {};
  std::atomic<int> m_nTxHead = 0;
  std::atomic<int> m_nTxTail = 0;
  // A full transmit ring: the window's thread waits for the writer to move.
  std::atomic<bool> m_bTxWaiting = false;
  std::atomic<int> m_nBoxesWaiting = 0;  // worker threads waiting in an error box
  std::mutex m_txProgressLock;
  std::condition_variable m_txProgress;
};
