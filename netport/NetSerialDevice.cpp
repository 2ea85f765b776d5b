// The network serial device: address, connection, Telnet negotiation, the
// line settings as COM-PORT-OPTION subnegotiations, and the data bytes.
//
// Threads: the link's reader waits to read (WaitReadable), its writer waits
// for room (WaitWritable), and the window's thread sets the line; the link
// serializes the other calls. m_lock guards the buffers, the decoder and
// every transfer on the socket, never a wait. Whatever waits to read also
// sends what is queued (negotiation answers, a setting that did not leave
// at once), so nothing stays queued while the line is idle.
#include "netport/NetSerialDevice.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>

#include "netport/NetAddress.h"
#include "netport/TelnetComPort.h"
#include "platform/net/NetSocket.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t RX_BUFFER_BYTES = 16384;  // decoded bytes waiting to be read, and room to receive
constexpr std::size_t TX_BUFFER_BYTES = 16384;  // bytes taken but not yet sent
constexpr std::size_t CONTROL_RESERVE = 256;    // of those, kept free of data for line settings
// A failure that took long (a time-out, a name not found) is given again at
// once to the link's quick retries of the same address: seven more
// connection time-outs would hold the window that long.
constexpr auto SLOW_FAILURE_REPEAT = std::chrono::milliseconds(1000);
constexpr auto SLOW_FAILURE = std::chrono::milliseconds(500);  // a failure that took this long counts as slow

std::mutex& NoticeLock() {
  static std::mutex lock;
  return lock;
}

std::function<void(const std::string&)>& NoticeSink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

// Once a run per text: every update of a run opens the port again.
void TellOnce(const std::function<void(const std::string&)>& notice, const std::string& line) {
  static std::set<std::string> told;
  std::function<void(const std::string&)> sink;
  {
    std::lock_guard<std::mutex> lock(NoticeLock());
    if (!told.insert(line).second) return;
    sink = notice ? notice : NoticeSink();
  }
  if (sink) sink(line);
}

SerialStatus WouldBlockStatus() {
  SerialStatus status;
  status.nError = SerialError::WouldBlock;
  return status;
}

SerialStatus BadAddressStatus() {
  SerialStatus status = BadSettingStatus();
  status.nError = SerialError::NotFound;
  return status;
}

ComPortParity ParityValue(char cParity) {
  switch (cParity) {
    case 'E':
    case 'e':
      return ComPortParity::Even;
    case 'O':
    case 'o':
      return ComPortParity::Odd;
    case 'M':
    case 'm':
      return ComPortParity::Mark;
    case 'S':
    case 's':
      return ComPortParity::Space;
    default:
      return ComPortParity::None;
  }
}

class CNetSerialDevice final : public ISerialDevice {
 public:
  explicit CNetSerialDevice(NetDeviceOptions options) : m_options(std::move(options)) {
    // BINARY both ways; the com port control option from this end, and
    // from the server too (its notifications are welcome and ignored).
    m_telnet.Support(TELNET_OPTION_BINARY, TelnetSide::Us);
    m_telnet.Support(TELNET_OPTION_BINARY, TelnetSide::Him);
    m_telnet.Support(TELNET_OPTION_COM_PORT, TelnetSide::Us);
    m_telnet.Support(TELNET_OPTION_COM_PORT, TelnetSide::Him);
  }
  ~CNetSerialDevice() override { Close(); }

  SerialStatus Open(const std::string& path) override {
    Close();
    NetAddress address;
    std::string why;
    if (!ParseNetAddress(path, address, why)) return BadAddressStatus();
    if (path == m_lastFailedPath && Clock::now() - m_lastFailureEnd < SLOW_FAILURE_REPEAT) return m_lastFailure;
    if (!Connect(path, address)) return m_lastFailure;
    if (m_bTelnet) AwaitComPortAnswer();
    return {};
  }

  void Close() override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_socket.Close();
    m_bOpen = false;
  }

  bool IsOpen() const override { return m_bOpen; }
  // A new connection could reset the server's port (DTR dropped, the line
  // back to its defaults) in the middle of the connect dialogue.
  bool SetsLineInPlace() const override { return true; }

  // Only a server that agreed to the com port control option sets its line.
  bool SetsLineSpeed() const override {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bTelnet && m_comPort == ComPort::On;
  }

  // Nothing is exclusive on a network port: the server decides who gets in.
  int FindHolder(const std::string& /*path*/) override { return 0; }

  SerialStatus SetTimeouts(const SerialTimeouts& /*timeouts*/) override { return {}; }

  SerialStatus SetEventMask(std::uint32_t dwMask) override {
    return (dwMask & ~std::uint32_t{1}) == 0 ? SerialStatus{} : BadSettingStatus();
  }

  // The line as last set: a server tells its own only in answers to settings.
  SerialStatus GetLine(SerialLine& line) override {
    std::lock_guard<std::mutex> lock(m_lock);
    line = m_line;
    return {};
  }

  SerialStatus SetLine(const SerialLine& line) override {
    if (line.nBaud <= 0 || line.nDataBits < 5 || line.nDataBits > 8 || (line.nStopBits != 1 && line.nStopBits != 2)) {
      return BadSettingStatus();
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_line = line;
    m_bLineSet = true;
    if (m_bHungUp) return m_hangUp;
    if (m_comPort != ComPort::On || !m_socket.IsOpen()) return {};
    QueueLine();
    return FlushWithin(NET_CONTROL_WAIT_MS);
  }

  void Purge(bool bTransmit, bool bReceive) override {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_bHungUp || !m_socket.IsOpen()) return;
    if (bReceive) {
      // What the socket holds already is as old as what was decoded.
      Pump();
      m_nRxStart = m_nRxEnd = 0;
    }
    if (m_comPort != ComPort::On || (!bTransmit && !bReceive)) return;
    const ComPortPurge purge = bTransmit && bReceive ? ComPortPurge::Both
                               : bReceive            ? ComPortPurge::Receive
                                                     : ComPortPurge::Transmit;
    Queue(ComPortPurgeData(purge));
    FlushWithin(NET_CONTROL_WAIT_MS);
  }

  SerialStatus SetRts(bool bRaise) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_line.bRaiseRts = bRaise;
    if (m_bHungUp) return m_hangUp;
    if (m_comPort != ComPort::On || !m_socket.IsOpen()) return {};
    Queue(ComPortSetControl(bRaise ? ComPortControl::RtsOn : ComPortControl::RtsOff));
    return FlushWithin(NET_CONTROL_WAIT_MS);
  }

  SerialStatus Write(const std::uint8_t* pData, int n, int& nDone) override {
    nDone = 0;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_bHungUp) return m_hangUp;
    if (!m_socket.IsOpen()) return NotOpenStatus();
    const SerialStatus flushed = Flush();
    if (!flushed.Ok() && flushed.nError != SerialError::WouldBlock) return flushed;
    Compact();
    const std::size_t nRoom = DataRoom();
    std::size_t nTaken = 0;
    std::uint8_t* pOut = &m_aTx[m_nTxEnd];
    if (m_bTelnet) {
      std::size_t nOut = 0;
      nTaken = TelnetEscape(pData, static_cast<std::size_t>(n), pOut, nRoom, nOut);
      m_nTxEnd += nOut;
    } else {
      nTaken = std::min(nRoom, static_cast<std::size_t>(n));
      std::copy(pData, pData + nTaken, pOut);
      m_nTxEnd += nTaken;
    }
    nDone = static_cast<int>(nTaken);
    if (nTaken == 0 && n > 0) return WouldBlockStatus();
    const SerialStatus status = Flush();
    return status.nError == SerialError::WouldBlock ? SerialStatus{} : status;
  }

  SerialStatus Read(std::uint8_t* pData, int n, int& nDone) override {
    nDone = 0;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_nRxEnd == m_nRxStart) Pump();
    const std::size_t nCopy = std::min(m_nRxEnd - m_nRxStart, static_cast<std::size_t>(n > 0 ? n : 0));
    std::copy(&m_aRx[m_nRxStart], &m_aRx[m_nRxStart] + nCopy, pData);
    m_nRxStart += nCopy;
    nDone = static_cast<int>(nCopy);
    if (nCopy > 0 || n == 0) return {};
    if (m_bHungUp) return m_hangUp;
    return WouldBlockStatus();
  }

  SerialStatus InQueue(int& nWaiting) override {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_nRxEnd == m_nRxStart) Pump();
    nWaiting = static_cast<int>(m_nRxEnd - m_nRxStart);
    return {};
  }

  SerialWait WaitReadable(const CWakeEvent& release) override {
    for (;;) {
      bool bPending = false;
      {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_nRxEnd > m_nRxStart) return SerialWait::Ready;
        if (m_bHungUp) return HungUpWait();
        if (!m_socket.IsOpen()) return SerialWait::Failed;
        bPending = m_nTxEnd > m_nTxStart;
      }
      NetReady ready;
      int nCode = 0;
      const SerialWait wait = m_socket.Wait(release, true, bPending, ready, -1, nCode);
      if (wait != SerialWait::Ready) {
        m_nWaitCode = nCode;
        return wait;
      }
      std::lock_guard<std::mutex> lock(m_lock);
      if (ready.bWritable) Flush();
      if (ready.bReadable) Pump();
    }
  }

  SerialWait WaitWritable(const CWakeEvent& release) override {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_bHungUp) return HungUpWait();
        if (!m_socket.IsOpen()) return SerialWait::Failed;
        Flush();
        Compact();
        if (DataRoom() > 0) return SerialWait::Ready;
      }
      NetReady ready;
      int nCode = 0;
      const SerialWait wait = m_socket.Wait(release, false, true, ready, -1, nCode);
      if (wait != SerialWait::Ready) {
        m_nWaitCode = nCode;
        return wait;
      }
    }
  }

  SerialStatus LastWaitStatus() const override {
    if (m_nWaitCode != 0) return StatusFromSystemError(m_nWaitCode);
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bHungUp ? m_hangUp : SerialStatus{};
  }

 private:
  // Where the com port control option stands with the server.
  enum class ComPort { Off, Offered, On, Refused };

  // Connects and offers the options; false with m_lastFailure set when the
  // connection fails.
  bool Connect(const std::string& path, const NetAddress& address) {
    std::lock_guard<std::mutex> lock(m_lock);
    const Clock::time_point start = Clock::now();
    const SerialStatus status = m_socket.Connect(address.host, address.nPort, m_options.nConnectTimeoutMs);
    if (!status.Ok()) {
      m_lastFailureEnd = Clock::now();
      m_lastFailedPath = m_lastFailureEnd - start >= SLOW_FAILURE ? path : std::string();
      m_lastFailure = status;
      return false;
    }
    m_lastFailedPath.clear();
    m_addressText = FormatNetAddress(address);
    m_bTelnet = address.scheme == NetScheme::Rfc2217;
    m_bPeerHeard = false;
    m_decoder.Reset();
    m_telnet.Reset();
    m_nRxStart = m_nRxEnd = m_nTxStart = m_nTxEnd = 0;
    m_bHungUp = false;
    m_hangUp = {};
    m_comPort = m_bTelnet ? ComPort::Offered : ComPort::Off;
    m_bLineSet = false;
    m_nWaitCode = 0;
    if (m_bTelnet) {
      TelnetMessage message;
      if (m_telnet.Request(TELNET_OPTION_COM_PORT, TelnetSide::Us, message)) Queue(message);
      if (m_telnet.Request(TELNET_OPTION_BINARY, TelnetSide::Us, message)) Queue(message);
      if (m_telnet.Request(TELNET_OPTION_BINARY, TelnetSide::Him, message)) Queue(message);
      Flush();
    }
    m_bOpen = true;
    return true;
  }

  // What the decoder finds on the way in; runs under m_lock.
  class CEvents final : public ITelnetEvents {
   public:
    explicit CEvents(CNetSerialDevice& device) : m_device(device) {}
    void OnNegotiation(std::uint8_t nCommand, std::uint8_t nOption) override {
      m_device.OnNegotiation(nCommand, nOption);
    }
    void OnSubnegotiation(std::uint8_t /*nOption*/, const std::uint8_t* /*p*/, std::size_t /*n*/) override {
      // The server's answers say which value it took; notifications of
      // line and modem state are not needed. Neither changes what is sent.
    }

   private:
    CNetSerialDevice& m_device;
  };

  SerialWait HungUpWait() {
    m_nWaitCode = 0;
    return SerialWait::HungUp;
  }

  // Room for data at the buffer's end, the reserve for settings kept.
  std::size_t DataRoom() const {
    return m_nTxEnd + CONTROL_RESERVE >= TX_BUFFER_BYTES ? 0 : TX_BUFFER_BYTES - CONTROL_RESERVE - m_nTxEnd;
  }

  // Moves what is still to be sent to the front of the buffer.
  void Compact() {
    if (m_nTxStart == 0) return;
    std::copy(&m_aTx[m_nTxStart], &m_aTx[m_nTxEnd], m_aTx.data());
    m_nTxEnd -= m_nTxStart;
    m_nTxStart = 0;
  }

  // A message for the server, after what is queued already. A message that
  // finds no room (a server that stopped reading for long) is dropped; the
  // wait for room that follows reports the server.
  void Queue(const TelnetMessage& message) {
    Compact();
    if (TX_BUFFER_BYTES - m_nTxEnd < message.size()) return;
    std::copy(message.data(), message.data() + message.size(), &m_aTx[m_nTxEnd]);
    m_nTxEnd += message.size();
  }

  // The line as the server's port is to have it, in the recommended order.
  void QueueLine() {
    Queue(ComPortSetBaudrate(static_cast<std::uint32_t>(m_line.nBaud)));
    Queue(ComPortSetDatasize(static_cast<std::uint8_t>(m_line.nDataBits)));
    Queue(ComPortSetParity(ParityValue(m_line.cParity)));
    Queue(ComPortSetStopsize(m_line.nStopBits == 2 ? ComPortStopsize::Two : ComPortStopsize::One));
    Queue(ComPortSetControl(m_line.bRtsCts    ? ComPortControl::HardwareFlowControl
                            : m_line.bXonXoff ? ComPortControl::XonXoffFlowControl
                                              : ComPortControl::NoFlowControl));
    if (m_line.bRaiseDtr) Queue(ComPortSetControl(ComPortControl::DtrOn));
    if (m_line.bRaiseRts) Queue(ComPortSetControl(ComPortControl::RtsOn));
  }

  // Sends what is queued, as far as the socket takes it now.
  SerialStatus Flush() {
    while (m_nTxEnd > m_nTxStart) {
      std::size_t nSent = 0;
      const SerialStatus status = m_socket.Send(&m_aTx[m_nTxStart], m_nTxEnd - m_nTxStart, nSent);
      m_nTxStart += nSent;
      if (!status.Ok()) {
        if (status.nError == SerialError::WouldBlock) return status;
        LoseConnection(status);  // reset, closed or timed out: the line is gone
        return m_hangUp;
      }
      if (nSent == 0) break;
    }
    if (m_nTxStart == m_nTxEnd) m_nTxStart = m_nTxEnd = 0;
    return {};
  }

  // A setting must reach the server before the bytes that rely on it; when
  // the socket is full, wait a bounded time for it to take the rest.
  SerialStatus FlushWithin(int nLimitMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(nLimitMs);
    for (;;) {
      const SerialStatus status = Flush();
      if (status.Ok() && m_nTxEnd == m_nTxStart) return {};
      if (!status.Ok() && status.nError != SerialError::WouldBlock) return status;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) return WouldBlockStatus();
      NetReady ready;
      int nCode = 0;
      if (m_socket.Wait(m_never, false, true, ready, static_cast<int>(left), nCode) == SerialWait::Failed) {
        return StatusFromSystemError(nCode);
      }
    }
  }

  // Takes what the socket holds, as far as the buffer has room, and decodes
  // it in place.
  void Pump() {
    if (m_bHungUp || !m_socket.IsOpen()) return;
    if (m_nRxStart > 0) {
      std::copy(&m_aRx[m_nRxStart], &m_aRx[m_nRxEnd], m_aRx.data());
      m_nRxEnd -= m_nRxStart;
      m_nRxStart = 0;
    }
    const std::size_t nRoom = RX_BUFFER_BYTES - m_nRxEnd;
    if (nRoom == 0) return;
    std::size_t nGot = 0;
    const SerialStatus status = m_socket.Receive(&m_aRx[m_nRxEnd], nRoom, nGot);
    if (!status.Ok()) {
      if (status.nError != SerialError::WouldBlock) LoseConnection(status);
      return;
    }
    if (m_bTelnet && !m_bPeerHeard && nGot > 0) JudgePeer(m_aRx[m_nRxEnd]);
    if (!m_bTelnet) {
      m_nRxEnd += nGot;
      return;
    }
    CEvents events(*this);
    std::uint8_t* pIn = &m_aRx[m_nRxEnd];
    m_nRxEnd += m_decoder.Feed(pIn, nGot, pIn, events);
    Flush();
  }

  void LoseConnection(const SerialStatus& status) {
    m_bHungUp = true;
    m_hangUp = status;
    m_hangUp.nError = SerialError::HungUp;
  }

  // Answers go out only when an option's state changes: a server that
  // repeats itself gets no answer to feed it.
  void OnNegotiation(std::uint8_t nCommand, std::uint8_t nOption) {
    // Some servers answer the offer with WONT: a refusal all the same.
    if (nOption == TELNET_OPTION_COM_PORT && nCommand == TELNET_WONT &&
        m_telnet.IsAsked(TELNET_OPTION_COM_PORT, TelnetSide::Us)) {
      nCommand = TELNET_DONT;
    }
    const CTelnetOptions::Outcome outcome = m_telnet.Receive(nCommand, nOption);
    if (outcome.bAnswer) Queue(outcome.answer);
    if (nOption != TELNET_OPTION_COM_PORT || (!outcome.bChanged && !outcome.bRefused)) return;
    if (m_telnet.IsOn(TELNET_OPTION_COM_PORT, TelnetSide::Us)) {
      const bool bWasOn = m_comPort == ComPort::On;
      m_comPort = ComPort::On;
      // A server that agrees late gets the line as it is by now.
      if (!bWasOn && m_bLineSet) QueueLine();
    } else if (!m_telnet.IsAsked(TELNET_OPTION_COM_PORT, TelnetSide::Us) && m_comPort != ComPort::Refused &&
               m_comPort != ComPort::Off) {
      RefusedComPort("refuses");
      m_comPort = ComPort::Refused;
    }
  }

  // The first byte a peer of rfc2217:// sends tells whether it speaks
  // Telnet: a server begins with its negotiation (IAC), before any data can
  // come, since the device answers only what the program sends. A peer
  // whose first byte is data is a plain relay: it carries bytes as they
  // are, and doubling its 0xFF would corrupt them.
  void JudgePeer(std::uint8_t nFirst) {
    m_bPeerHeard = true;
    if (nFirst != TELNET_IAC) CarryRawBytes();
  }

  void CarryRawBytes() {
    m_bTelnet = false;
    m_comPort = ComPort::Off;
    m_nTxStart = m_nTxEnd = 0;  // negotiation the peer would take for data
    TellOnce(m_options.notice, m_addressText +
                                   ": the peer answers no Telnet negotiation; the port carries bytes as they are "
                                   "(nothing escaped), with the line settings of the server's own configuration.");
  }

  void RefusedComPort(const char* pszHow) {
    TellOnce(m_options.notice, m_addressText + ": the server " + pszHow +
                                   " the com port control option (RFC 2217); the port carries bytes only, "
                                   "with the line settings of the server's own configuration.");
  }

  // Until the server answers the offer, line settings have nowhere to go.
  void AwaitComPortAnswer() {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(m_options.nNegotiationWaitMs);
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(m_lock);
        Pump();
        if (m_comPort != ComPort::Offered || m_bHungUp || !m_bTelnet) break;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_bPeerHeard) {
          // Not a byte in all that time: no Telnet server is there.
          m_bPeerHeard = true;
          CarryRawBytes();
        } else {
          RefusedComPort("does not answer to");
          m_comPort = ComPort::Refused;
        }
        break;
      }
      NetReady ready;
      int nCode = 0;
      if (m_socket.Wait(m_never, true, false, ready, static_cast<int>(left), nCode) == SerialWait::Failed) break;
    }
  }

  NetDeviceOptions m_options;
  mutable std::mutex m_lock;
  CNetSocket m_socket;
  CWakeEvent m_never;  // a release event for the waits that nothing releases
  CTelnetDecoder m_decoder;
  CTelnetOptions m_telnet;
  std::atomic<bool> m_bOpen = false;
  bool m_bTelnet = false;     // the peer speaks Telnet: negotiations, 0xFF doubled
  bool m_bPeerHeard = false;  // rfc2217: the peer's first byte came, or the wait for it ended
  bool m_bLineSet = false;    // the line was set since the port opened
  ComPort m_comPort = ComPort::Off;
  std::string m_addressText;
  SerialLine m_line;
  std::array<std::uint8_t, RX_BUFFER_BYTES> m_aRx{};
  std::size_t m_nRxStart = 0;
  std::size_t m_nRxEnd = 0;
  std::array<std::uint8_t, TX_BUFFER_BYTES> m_aTx{};
  std::size_t m_nTxStart = 0;
  std::size_t m_nTxEnd = 0;
  bool m_bHungUp = false;
  SerialStatus m_hangUp;
  std::atomic<int> m_nWaitCode = 0;
  // The last slow failure, for the link's quick retries.
  std::string m_lastFailedPath;
  SerialStatus m_lastFailure;
  Clock::time_point m_lastFailureEnd;
};

}  // namespace

std::unique_ptr<ISerialDevice> CreateNetSerialDevice(NetDeviceOptions options) {
  return std::make_unique<CNetSerialDevice>(std::move(options));
}

void TellNetPortNotice(const std::string& line) { TellOnce(nullptr, line); }

void SetNetPortNotice(std::function<void(const std::string& line)> notice) {
  std::lock_guard<std::mutex> lock(NoticeLock());
  NoticeSink() = std::move(notice);
}
