#include "tools/loader-sim/ComPortServer.h"

#include <cstring>

namespace loadersim {

namespace {

constexpr std::uint32_t BAUD_MIN = 50;
constexpr std::uint32_t BAUD_MAX = 4000000;
constexpr std::uint8_t DATASIZE_MIN = 5;
constexpr std::uint8_t DATASIZE_MAX = 8;

struct ParityName {
  ComPortParity code;
  char cLetter;
};
constexpr std::array<ParityName, 5> PARITIES = {{{ComPortParity::None, 'N'},
                                                 {ComPortParity::Odd, 'O'},
                                                 {ComPortParity::Even, 'E'},
                                                 {ComPortParity::Mark, 'M'},
                                                 {ComPortParity::Space, 'S'}}};

ComPortParity ParityCode(char cLetter) {
  for (const ParityName& p : PARITIES) {
    if (p.cLetter == cLetter) return p.code;
  }
  return ComPortParity::None;
}

char ParityLetter(std::uint32_t nCode) {
  for (const ParityName& p : PARITIES) {
    if (static_cast<std::uint32_t>(p.code) == nCode) return p.cLetter;
  }
  return 0;
}

}  // namespace

CComPortServer::CComPortServer(bool bRefuseComPort, std::ostream& log) : m_bRefuse(bRefuseComPort), m_log(log) {
  m_options.Support(TELNET_OPTION_BINARY, TelnetSide::Us);
  m_options.Support(TELNET_OPTION_BINARY, TelnetSide::Him);
  m_options.Support(TELNET_OPTION_COM_PORT, TelnetSide::Him, !m_bRefuse);
}

void CComPortServer::Start(const LineSettings& initial) {
  m_decoder.Reset();
  m_options.Reset();
  m_settings = initial;
  m_bComPort = false;
  m_nModemMask = MODEMSTATE_MASK_INITIAL;
  m_nModemTold = 0;
  m_bRtsWasDropped = false;
  m_bPending = false;
  m_nReplies = 0;
}

bool CComPortServer::Take(std::uint8_t b, std::uint8_t& data) { return m_decoder.Feed(&b, 1, &data, *this) == 1; }

void CComPortServer::Queue(const TelnetMessage& message) {
  // The client reads what it is sent; a client that floods the server with
  // requests and never reads loses answers rather than the server memory.
  if (m_nReplies + message.size() > m_replies.size()) return;
  std::memcpy(m_replies.data() + m_nReplies, message.data(), message.size());
  m_nReplies += message.size();
}

// Each answer is given once per change of state (RFC 854's rule against
// negotiation loops): a request for what is already agreed gets none, and a
// refusal is said once a connection.
void CComPortServer::OnNegotiation(std::uint8_t nCommand, std::uint8_t nOption) {
  const CTelnetOptions::Outcome outcome = m_options.Receive(nCommand, nOption);
  if (outcome.bAnswer) Queue(outcome.answer);
  // An answer to a request that changed nothing is a refusal.
  const bool bRefusal = outcome.bAnswer && !outcome.bChanged;
  if (nOption == TELNET_OPTION_COM_PORT && nCommand == TELNET_WILL && bRefusal) {
    ++m_counts.nRefusals;
    m_log << "kelvora-loader-sim: rfc2217: COM-PORT-OPTION refused (--refuse-com-port-option)" << std::endl;
  } else if (bRefusal) {
    // Any other option, or the server asked to send com port messages of
    // its own: not offered.
    m_log << "kelvora-loader-sim: rfc2217: " << TelnetNegotiationName(nCommand) << ' ' << int{nOption} << " declined"
          << std::endl;
  }
  if (nOption != TELNET_OPTION_COM_PORT || !outcome.bChanged) return;
  const bool bWasOn = m_bComPort;
  m_bComPort = m_options.IsOn(TELNET_OPTION_COM_PORT, TelnetSide::Him);
  if (m_bComPort && !bWasOn) {
    m_log << "kelvora-loader-sim: rfc2217: COM-PORT-OPTION agreed" << std::endl;
    // As servers do once the option is agreed: the modem lines as they
    // are, for a client that waits to know them.
    NotifyModemState();
  }
}

// The lines under the client's mask, unless the client knows them so.
void CComPortServer::NotifyModemState() {
  const auto nState = static_cast<std::uint8_t>(MODEMSTATE_DEVICE & m_nModemMask);
  if (nState == 0 || nState == m_nModemTold) return;
  m_nModemTold = nState;
  Queue(ComPortMessage(ComPortCommand::NotifyModemstate, ComPortSide::Server, &nState, 1));
  ++m_counts.nModemNotices;
}

void CComPortServer::OnSubnegotiation(std::uint8_t nOption, const std::uint8_t* pPayload, std::size_t n) {
  ComPortReceived received;
  if (nOption != TELNET_OPTION_COM_PORT || !m_bComPort || !ParseComPort(pPayload, n, received) ||
      received.side != ComPortSide::Client) {
    ++m_counts.nIgnored;
    return;
  }
  m_pending = received;
  m_bPending = true;
}

void CComPortServer::Apply() {
  if (!m_bPending) return;
  m_bPending = false;
  const ComPortReceived& c = m_pending;
  switch (c.command) {
    case ComPortCommand::SetBaudrate:
      if (c.nValue >= BAUD_MIN && c.nValue <= BAUD_MAX) {
        m_settings.nBaud = static_cast<int>(c.nValue);
        ++m_counts.nSpeedSets;
        m_log << "kelvora-loader-sim: rfc2217: SET-BAUDRATE " << c.nValue << std::endl;
      }
      // 0 asks; a speed the port cannot take is answered with the one it keeps.
      Queue(ComPortSetBaudrate(static_cast<std::uint32_t>(m_settings.nBaud), ComPortSide::Server));
      return;
    case ComPortCommand::SetDatasize:
    case ComPortCommand::SetParity:
    case ComPortCommand::SetStopsize:
      return ApplyFraming(c);
    case ComPortCommand::SetControl:
      return ApplyControl(static_cast<std::uint8_t>(c.nValue));
    case ComPortCommand::PurgeData: {
      if (c.nValue < 1 || c.nValue > 3) break;
      // The server keeps no bytes of its own (each goes on as it comes), so
      // there is nothing to drop here; the purge is seen and answered.
      static constexpr const char* BUFFERS[] = {"", "receive", "transmit", "both"};
      ++m_counts.nPurges;
      m_log << "kelvora-loader-sim: rfc2217: PURGE-DATA " << BUFFERS[c.nValue] << std::endl;
      Queue(ComPortPurgeData(static_cast<ComPortPurge>(c.nValue), ComPortSide::Server));
      return;
    }
    case ComPortCommand::SetLinestateMask:
    case ComPortCommand::SetModemstateMask: {
      // Taken and answered. The modem lines never change while a client is
      // connected: a new mask tells the lines it lets through, once.
      const auto nValue = static_cast<std::uint8_t>(c.nValue);
      Queue(ComPortMessage(c.command, ComPortSide::Server, &nValue, 1));
      if (c.command == ComPortCommand::SetModemstateMask) {
        m_nModemMask = nValue;
        NotifyModemState();
      }
      return;
    }
    default:
      break;  // SIGNATURE, flow control suspend/resume, notifications: nothing to answer here
  }
  ++m_counts.nIgnored;
}

void CComPortServer::ApplyFraming(const ComPortReceived& c) {
  const std::uint32_t v = c.nValue;
  if (c.command == ComPortCommand::SetDatasize) {
    if (v >= DATASIZE_MIN && v <= DATASIZE_MAX) {
      m_settings.nDataBits = static_cast<int>(v);
      ++m_counts.nFramingSets;
      m_log << "kelvora-loader-sim: rfc2217: SET-DATASIZE " << v << std::endl;
    }
    Queue(ComPortSetDatasize(static_cast<std::uint8_t>(m_settings.nDataBits), ComPortSide::Server));
  } else if (c.command == ComPortCommand::SetParity) {
    if (const char cLetter = ParityLetter(v); cLetter != 0) {
      m_settings.cParity = cLetter;
      ++m_counts.nFramingSets;
      m_log << "kelvora-loader-sim: rfc2217: SET-PARITY " << cLetter << std::endl;
    }
    Queue(ComPortSetParity(ParityCode(m_settings.cParity), ComPortSide::Server));
  } else {
    // One or two stop bits; 1.5 (for five data bits only) is answered with
    // what the port keeps.
    if (v == 1 || v == 2) {
      m_settings.nStopBits = static_cast<int>(v);
      ++m_counts.nFramingSets;
      m_log << "kelvora-loader-sim: rfc2217: SET-STOPSIZE " << v << std::endl;
    }
    Queue(ComPortSetStopsize(m_settings.nStopBits == 2 ? ComPortStopsize::Two : ComPortStopsize::One,
                             ComPortSide::Server));
  }
}

void CComPortServer::ApplyControl(std::uint8_t nValue) {
  using C = ComPortControl;
  C answer = static_cast<C>(nValue);
  switch (answer) {
    case C::RtsOn:
    case C::RtsOff: {
      const bool bOn = answer == C::RtsOn;
      if (bOn != m_settings.bRts) {
        if (!bOn) m_bRtsWasDropped = true;
        if (bOn && m_bRtsWasDropped) ++m_counts.nRtsPulses;
      }
      m_settings.bRts = bOn;
      m_log << "kelvora-loader-sim: rfc2217: SET-CONTROL RTS " << (bOn ? "on" : "off") << std::endl;
      break;
    }
    case C::DtrOn:
    case C::DtrOff:
      m_settings.bDtr = answer == C::DtrOn;
      m_log << "kelvora-loader-sim: rfc2217: SET-CONTROL DTR " << (m_settings.bDtr ? "on" : "off") << std::endl;
      break;
    case C::RequestRts:
      answer = m_settings.bRts ? C::RtsOn : C::RtsOff;
      break;
    case C::RequestDtr:
      answer = m_settings.bDtr ? C::DtrOn : C::DtrOff;
      break;
    case C::RequestBreak:
      answer = C::BreakOff;
      break;
    case C::BreakOn:
    case C::BreakOff:
      break;
    case C::RequestInboundFlowControl:
    case C::InboundNoFlowControl:
    case C::InboundXonXoffFlowControl:
    case C::InboundHardwareFlowControl:
    case C::InboundDtrFlowControl:
      answer = C::InboundNoFlowControl;  // the device's line has no flow control
      break;
    default:
      answer = C::NoFlowControl;
      break;
  }
  Queue(ComPortSetControl(answer, ComPortSide::Server));
}

void CComPortServer::PrintSummary(std::ostream& out) const {
  out << "rfc2217: " << m_counts.nSpeedSets << " speed setting(s), " << m_counts.nFramingSets << " framing setting(s), "
      << m_counts.nRtsPulses << " RTS pulse(s), " << m_counts.nPurges << " purge(s), " << m_counts.nRefusals
      << " refusal(s) of COM-PORT-OPTION, " << m_counts.nIgnored << " message(s) not acted on\n";
}

}  // namespace loadersim
