#include "netport/TelnetComPort.h"

std::size_t TelnetEscape(const std::uint8_t* pData, std::size_t n, std::uint8_t* pOut, std::size_t nOutMax,
                         std::size_t& nOutDone) {
  std::size_t nIn = 0;
  std::size_t nOut = 0;
  for (; nIn < n; ++nIn) {
    const std::uint8_t b = pData[nIn];
    const std::size_t nNeed = b == TELNET_IAC ? 2 : 1;
    if (nOutMax - nOut < nNeed) break;
    pOut[nOut++] = b;
    if (b == TELNET_IAC) pOut[nOut++] = TELNET_IAC;
  }
  nOutDone = nOut;
  return nIn;
}

TelnetMessage TelnetNegotiation(std::uint8_t nCommand, std::uint8_t nOption) {
  TelnetMessage message;
  message.aBytes[0] = TELNET_IAC;
  message.aBytes[1] = nCommand;
  message.aBytes[2] = nOption;
  message.nSize = 3;
  return message;
}

TelnetMessage ComPortMessage(ComPortCommand command, ComPortSide side, const std::uint8_t* pValue, std::size_t nValue) {
  // IAC SB option code, at most 4 value bytes escaped, IAC SE: 4 + 8 + 2.
  static_assert(TELNET_MESSAGE_MAX >= 14);
  TelnetMessage message;
  auto& out = message.aBytes;
  std::size_t n = 0;
  out[n++] = TELNET_IAC;
  out[n++] = TELNET_SB;
  out[n++] = TELNET_OPTION_COM_PORT;
  const auto nCode = static_cast<std::uint8_t>(command);
  out[n++] = side == ComPortSide::Server ? static_cast<std::uint8_t>(nCode + COM_PORT_SERVER_OFFSET) : nCode;
  if (nValue > 4) nValue = 4;
  std::size_t nWritten = 0;
  TelnetEscape(pValue, nValue, out.data() + n, out.size() - n - 2, nWritten);
  n += nWritten;
  out[n++] = TELNET_IAC;
  out[n++] = TELNET_SE;
  message.nSize = n;
  return message;
}

namespace {

TelnetMessage ByteMessage(ComPortCommand command, ComPortSide side, std::uint8_t nValue) {
  return ComPortMessage(command, side, &nValue, 1);
}

}  // namespace

TelnetMessage ComPortSetBaudrate(std::uint32_t nBaud, ComPortSide side) {
  const std::uint8_t aValue[4] = {static_cast<std::uint8_t>(nBaud >> 24), static_cast<std::uint8_t>(nBaud >> 16),
                                  static_cast<std::uint8_t>(nBaud >> 8), static_cast<std::uint8_t>(nBaud)};
  return ComPortMessage(ComPortCommand::SetBaudrate, side, aValue, 4);
}

TelnetMessage ComPortSetDatasize(std::uint8_t nBits, ComPortSide side) {
  return ByteMessage(ComPortCommand::SetDatasize, side, nBits);
}

TelnetMessage ComPortSetParity(ComPortParity parity, ComPortSide side) {
  return ByteMessage(ComPortCommand::SetParity, side, static_cast<std::uint8_t>(parity));
}

TelnetMessage ComPortSetStopsize(ComPortStopsize stopsize, ComPortSide side) {
  return ByteMessage(ComPortCommand::SetStopsize, side, static_cast<std::uint8_t>(stopsize));
}

TelnetMessage ComPortSetControl(ComPortControl control, ComPortSide side) {
  return ByteMessage(ComPortCommand::SetControl, side, static_cast<std::uint8_t>(control));
}

TelnetMessage ComPortPurgeData(ComPortPurge purge, ComPortSide side) {
  return ByteMessage(ComPortCommand::PurgeData, side, static_cast<std::uint8_t>(purge));
}

bool ParseComPort(const std::uint8_t* pPayload, std::size_t n, ComPortReceived& received) {
  if (n == 0) return false;
  std::uint8_t nCode = pPayload[0];
  ComPortSide side = ComPortSide::Client;
  if (nCode >= COM_PORT_SERVER_OFFSET) {
    nCode = static_cast<std::uint8_t>(nCode - COM_PORT_SERVER_OFFSET);
    side = ComPortSide::Server;
  }
  if (nCode > static_cast<std::uint8_t>(ComPortCommand::PurgeData)) return false;
  const auto command = static_cast<ComPortCommand>(nCode);
  const std::uint8_t* pValue = pPayload + 1;
  const std::size_t nValue = n - 1;
  std::uint32_t nNumber = 0;
  if (command == ComPortCommand::SetBaudrate) {
    if (nValue < 4) return false;
    nNumber = (std::uint32_t{pValue[0]} << 24) | (std::uint32_t{pValue[1]} << 16) | (std::uint32_t{pValue[2]} << 8) |
              std::uint32_t{pValue[3]};
  } else if (nValue > 0) {
    nNumber = pValue[0];
  }
  received.command = command;
  received.side = side;
  received.nValue = nNumber;
  received.nValueBytes = nValue;
  return true;
}

void CTelnetDecoder::Reset() {
  m_state = State::Data;
  m_nCommand = 0;
  m_nSbOption = 0;
  m_bSbOverflow = false;
  m_nSb = 0;
}

std::size_t CTelnetDecoder::Feed(const std::uint8_t* pIn, std::size_t n, std::uint8_t* pData, ITelnetEvents& events) {
  std::size_t nData = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = pIn[i];
    switch (m_state) {
      case State::Data:
        if (b == TELNET_IAC) {
          m_state = State::Iac;
        } else {
          pData[nData++] = b;
        }
        break;
      case State::Iac:
        AfterIac(b, pData, nData);
        break;
      case State::Option:
        m_state = State::Data;
        events.OnNegotiation(m_nCommand, b);
        break;
      case State::SbOption:
        m_nSbOption = b;
        m_nSb = 0;
        m_bSbOverflow = false;
        m_state = State::Sb;
        break;
      case State::Sb:
        if (b == TELNET_IAC) {
          m_state = State::SbIac;
        } else {
          Keep(b);
        }
        break;
      case State::SbIac:
        if (b == TELNET_IAC) {
          Keep(b);
          m_state = State::Sb;
        } else if (b == TELNET_SE) {
          m_state = State::Data;
          if (m_bSbOverflow) {
            ++m_nDropped;
          } else {
            events.OnSubnegotiation(m_nSbOption, m_aSb.data(), m_nSb);
          }
        } else {
          // A broken subnegotiation: drop it and read the byte as the
          // command it is.
          ++m_nDropped;
          AfterIac(b, pData, nData);
        }
        break;
    }
  }
  return nData;
}

void CTelnetDecoder::AfterIac(std::uint8_t b, std::uint8_t* pData, std::size_t& nData) {
  if (b == TELNET_IAC) {
    pData[nData++] = b;
    m_state = State::Data;
  } else if (b >= TELNET_WILL) {  // WILL, WONT, DO, DONT
    m_nCommand = b;
    m_state = State::Option;
  } else if (b == TELNET_SB) {
    m_state = State::SbOption;
  } else {
    m_state = State::Data;  // NOP, GA, AYT, a stray SE...: nothing to do
  }
}

void CTelnetDecoder::Keep(std::uint8_t b) {
  if (m_nSb < m_aSb.size()) {
    m_aSb[m_nSb++] = b;
  } else {
    m_bSbOverflow = true;
  }
}

void CTelnetOptions::Reset() {
  m_aState.fill(State::No);
  m_aRefusedOnce.fill(false);
}

void CTelnetOptions::Support(std::uint8_t nOption, TelnetSide side, bool bSupported) {
  m_aSupported[At(nOption, side)] = bSupported;
}

bool CTelnetOptions::Request(std::uint8_t nOption, TelnetSide side, TelnetMessage& message) {
  State& state = m_aState[At(nOption, side)];
  if (state != State::No) return false;
  state = State::WantYes;
  message = TelnetNegotiation(side == TelnetSide::Us ? TELNET_WILL : TELNET_DO, nOption);
  return true;
}

CTelnetOptions::Outcome CTelnetOptions::Receive(std::uint8_t nCommand, std::uint8_t nOption) {
  Outcome outcome;
  if (nCommand < TELNET_WILL) return outcome;
  // DO and DONT are about what this end performs, WILL and WONT about the peer.
  const TelnetSide side = nCommand == TELNET_DO || nCommand == TELNET_DONT ? TelnetSide::Us : TelnetSide::Him;
  const bool bAsks = nCommand == TELNET_DO || nCommand == TELNET_WILL;
  const std::uint8_t nYes = side == TelnetSide::Us ? TELNET_WILL : TELNET_DO;
  const std::uint8_t nNo = side == TelnetSide::Us ? TELNET_WONT : TELNET_DONT;
  const std::size_t at = At(nOption, side);
  State& state = m_aState[at];
  auto answer = [&](std::uint8_t nAnswer) {
    outcome.bAnswer = true;
    outcome.answer = TelnetNegotiation(nAnswer, nOption);
  };
  if (bAsks) {
    if (state == State::WantYes) {
      state = State::Yes;  // the answer to this end's request
      outcome.bChanged = true;
    } else if (state == State::No && m_aSupported[at]) {
      state = State::Yes;
      outcome.bChanged = true;
      answer(nYes);
    } else if (state == State::No && !m_aRefusedOnce[at]) {
      m_aRefusedOnce[at] = true;
      answer(nNo);
    }
  } else if (state == State::WantYes) {
    state = State::No;  // a refusal needs no answer
    outcome.bRefused = true;
  } else if (state == State::Yes) {
    state = State::No;
    outcome.bChanged = true;
    answer(nNo);
  }
  return outcome;
}

const char* TelnetNegotiationName(std::uint8_t nCommand) {
  switch (nCommand) {
    case TELNET_WILL:
      return "WILL";
    case TELNET_WONT:
      return "WONT";
    case TELNET_DO:
      return "DO";
    default:
      return "DONT";
  }
}
