// The system's serial device with a count of what the link asks of it once
// the device has told of a hang-up. A hung-up terminal is readable at once
// and for ever: a link that asked again would spin instead of waiting.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "platform/serial/SerialDevice.h"

class CCountingDevice final : public ISerialDevice {
 public:
  explicit CCountingDevice(std::unique_ptr<ISerialDevice> pInner) : m_pInner(std::move(pInner)) {}

  // Transfers and waits begun after a hang-up was told.
  int CallsAfterHangUp() const { return m_nCallsAfterHangUp; }

  SerialStatus Open(const std::string& path) override {
    m_bHungUp = false;
    return m_pInner->Open(path);
  }
  void Close() override { m_pInner->Close(); }
  bool IsOpen() const override { return m_pInner->IsOpen(); }
  bool SetsLineInPlace() const override { return m_pInner->SetsLineInPlace(); }
  bool SetsLineSpeed() const override { return m_pInner->SetsLineSpeed(); }
  int FindHolder(const std::string& path) override { return m_pInner->FindHolder(path); }
  SerialStatus SetTimeouts(const SerialTimeouts& timeouts) override { return m_pInner->SetTimeouts(timeouts); }
  SerialStatus SetEventMask(std::uint32_t dwMask) override { return m_pInner->SetEventMask(dwMask); }
  SerialStatus GetLine(SerialLine& line) override { return m_pInner->GetLine(line); }
  SerialStatus SetLine(const SerialLine& line) override { return m_pInner->SetLine(line); }
  void Purge(bool bTransmit, bool bReceive) override { m_pInner->Purge(bTransmit, bReceive); }
  SerialStatus SetRts(bool bRaise) override { return m_pInner->SetRts(bRaise); }

  SerialStatus Write(const std::uint8_t* pData, int n, int& nDone) override {
    Count();
    return Seen(m_pInner->Write(pData, n, nDone));
  }
  SerialStatus Read(std::uint8_t* pData, int n, int& nDone) override {
    Count();
    return Seen(m_pInner->Read(pData, n, nDone));
  }
  SerialStatus InQueue(int& nWaiting) override {
    Count();
    return Seen(m_pInner->InQueue(nWaiting));
  }
  SerialWait WaitReadable(const CWakeEvent& release) override {
    Count();
    return Seen(m_pInner->WaitReadable(release));
  }
  SerialWait WaitWritable(const CWakeEvent& release) override {
    Count();
    return Seen(m_pInner->WaitWritable(release));
  }
  SerialStatus LastWaitStatus() const override { return m_pInner->LastWaitStatus(); }

 private:
  void Count() {
    if (m_bHungUp) ++m_nCallsAfterHangUp;
  }
  SerialStatus Seen(const SerialStatus& status) {
    if (status.nError == SerialError::HungUp) m_bHungUp = true;
    return status;
  }
  // A wait that failed tells its cause through LastWaitStatus; either ends the line.
  SerialWait Seen(SerialWait wait) {
    if (wait == SerialWait::HungUp || wait == SerialWait::Failed) m_bHungUp = true;
    return wait;
  }

  std::unique_ptr<ISerialDevice> m_pInner;
  std::atomic<bool> m_bHungUp = false;
  std::atomic<int> m_nCallsAfterHangUp = 0;
};
