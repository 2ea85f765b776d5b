// The device the link opens: a network address goes to the network device,
// every other path to the system's serial device, chosen at each Open.
#include <atomic>
#include <utility>

#include "netport/PortDevice.h"

#include "netport/NetAddress.h"

namespace {

// Owns both devices for its whole life and forwards calls to the one m_pOpen points at, so a
// caller keeps one object while its port changes kind. Only Open moves that pointer; Close leaves
// it, so later queries still reach the device last chosen.
class CPortDevice final : public ISerialDevice {
 public:
  // Until the first Open, calls go to the system device. pSystem must not be null: Close uses it
  // unchecked.
  CPortDevice(std::unique_ptr<ISerialDevice> pSystem, NetDeviceOptions options)
      : m_pSystem(std::move(pSystem)), m_pNet(CreateNetSerialDevice(std::move(options))), m_pOpen(m_pSystem.get()) {}

  SerialStatus Open(const std::string& path) override {
    // Must come before the switch, or a port of the other kind would stay open behind the new one.
    Close();
    ISerialDevice* pChosen = LooksLikeNetAddress(path) ? m_pNet.get() : m_pSystem.get();
    // Stored before the attempt, so after a failed Open the queries reach the device that failed.
    m_pOpen = pChosen;
    return pChosen->Open(path);
  }
  void Close() override {
    m_pSystem->Close();
    m_pNet->Close();
  }
  bool IsOpen() const override { return Chosen()->IsOpen(); }
  bool SetsLineInPlace() const override { return Chosen()->SetsLineInPlace(); }
  bool SetsLineSpeed() const override { return Chosen()->SetsLineSpeed(); }
  int FindHolder(const std::string& path) override {
    // Judged by the path given, not by m_pOpen, since the port asked about need not be the chosen
    // one.
    return LooksLikeNetAddress(path) ? 0 : m_pSystem->FindHolder(path);
  }
  SerialStatus SetTimeouts(const SerialTimeouts& timeouts) override { return Chosen()->SetTimeouts(timeouts); }
  SerialStatus SetEventMask(std::uint32_t dwMask) override { return Chosen()->SetEventMask(dwMask); }
  SerialStatus GetLine(SerialLine& line) override { return Chosen()->GetLine(line); }
  SerialStatus SetLine(const SerialLine& line) override { return Chosen()->SetLine(line); }
  void Purge(bool bTransmit, bool bReceive) override { Chosen()->Purge(bTransmit, bReceive); }
  SerialStatus SetRts(bool bRaise) override { return Chosen()->SetRts(bRaise); }
  SerialStatus Write(const std::uint8_t* pData, int n, int& nDone) override { return Chosen()->Write(pData, n, nDone); }
  SerialStatus Read(std::uint8_t* pData, int n, int& nDone) override { return Chosen()->Read(pData, n, nDone); }
  SerialStatus InQueue(int& nWaiting) override { return Chosen()->InQueue(nWaiting); }
  SerialWait WaitReadable(const CWakeEvent& release) override { return Chosen()->WaitReadable(release); }
  SerialWait WaitWritable(const CWakeEvent& release) override { return Chosen()->WaitWritable(release); }
  SerialStatus LastWaitStatus() const override { return Chosen()->LastWaitStatus(); }

 private:
  ISerialDevice* Chosen() const { return m_pOpen.load(); }

  std::unique_ptr<ISerialDevice> m_pSystem;
  std::unique_ptr<ISerialDevice> m_pNet;
  // Owns nothing; declared after m_pSystem because its initializer reads that member.
  std::atomic<ISerialDevice*> m_pOpen;  // the one the last Open chose
};

}  // namespace

std::unique_ptr<ISerialDevice> CreatePortDevice(std::unique_ptr<ISerialDevice> pSystemDevice,
                                                NetDeviceOptions options) {
  return std::make_unique<CPortDevice>(std::move(pSystemDevice), std::move(options));
}

std::unique_ptr<ISerialDevice> CreatePortDevice() { return CreatePortDevice(CreateSystemSerialDevice()); }
