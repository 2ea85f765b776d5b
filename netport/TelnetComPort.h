// Telnet framing with the com port control option (RFC 854, RFC 856 BINARY,
// RFC 2217 COM-PORT-OPTION): pure functions and a byte-at-a-time decoder,
// no sockets. It serves both ends of a network serial port: the program's
// network device (netport/NetSerialDevice.cpp) and the emulator's server.
// Nothing here allocates: escaping writes into the caller's buffer, builders
// give a small fixed-size message, and the decoder keeps one bounded buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Telnet commands (RFC 854).
inline constexpr std::uint8_t TELNET_IAC = 255;   // "interpret as command"
inline constexpr std::uint8_t TELNET_DONT = 254;  // please do not use the option
inline constexpr std::uint8_t TELNET_DO = 253;    // please use the option
inline constexpr std::uint8_t TELNET_WONT = 252;  // I will not use the option
inline constexpr std::uint8_t TELNET_WILL = 251;  // I will use the option
inline constexpr std::uint8_t TELNET_SB = 250;    // subnegotiation begins
inline constexpr std::uint8_t TELNET_SE = 240;    // subnegotiation ends

// "WILL", "WONT", "DO" or "DONT": a negotiation command's name, for logs.
const char* TelnetNegotiationName(std::uint8_t nCommand);

// Options.
inline constexpr std::uint8_t TELNET_OPTION_BINARY = 0;     // 8-bit data as is (RFC 856)
inline constexpr std::uint8_t TELNET_OPTION_COM_PORT = 44;  // COM-PORT-OPTION (RFC 2217)

// COM-PORT-OPTION commands from the client; the server's replies carry the
// same code plus COM_PORT_SERVER_OFFSET.
enum class ComPortCommand : std::uint8_t {
  Signature = 0,
  SetBaudrate = 1,
  SetDatasize = 2,
  SetParity = 3,
  SetStopsize = 4,
  SetControl = 5,
  NotifyLinestate = 6,
  NotifyModemstate = 7,
  FlowcontrolSuspend = 8,
  FlowcontrolResume = 9,
  SetLinestateMask = 10,
  SetModemstateMask = 11,
  PurgeData = 12,
};
inline constexpr std::uint8_t COM_PORT_SERVER_OFFSET = 100;

// Which end sends a COM-PORT-OPTION message.
enum class ComPortSide { Client, Server };

// SET-PARITY values; 0 asks for the current one.
enum class ComPortParity : std::uint8_t { Request = 0, None = 1, Odd = 2, Even = 3, Mark = 4, Space = 5 };
// SET-STOPSIZE values; 0 asks for the current one.
enum class ComPortStopsize : std::uint8_t { Request = 0, One = 1, Two = 2, OneAndHalf = 3 };
// SET-CONTROL values (RFC 2217's table of control commands).
enum class ComPortControl : std::uint8_t {
  RequestFlowControl = 0,
  NoFlowControl = 1,
  XonXoffFlowControl = 2,
  HardwareFlowControl = 3,
  RequestBreak = 4,
  BreakOn = 5,
  BreakOff = 6,
  RequestDtr = 7,
  DtrOn = 8,
  DtrOff = 9,
  RequestRts = 10,
  RtsOn = 11,
  RtsOff = 12,
  RequestInboundFlowControl = 13,
  InboundNoFlowControl = 14,
  InboundXonXoffFlowControl = 15,
  InboundHardwareFlowControl = 16,
  DcdFlowControl = 17,
  InboundDtrFlowControl = 18,
  DsrFlowControl = 19,
};
// PURGE-DATA values: the server's buffers to empty.
enum class ComPortPurge : std::uint8_t { Receive = 1, Transmit = 2, Both = 3 };

// Escaping data for sending: every 0xFF goes as IAC IAC. n data bytes need
// at most TelnetEscapedMax(n) bytes.
constexpr std::size_t TelnetEscapedMax(std::size_t n) { return 2 * n; }
// Escapes up to n bytes of pData into pOut (room for nOutMax bytes) and
// gives how many data bytes it took; nOutDone tells how many bytes it wrote.
// It stops before a byte whose escaped form does not fit, so an IAC is never
// split across two calls.
std::size_t TelnetEscape(const std::uint8_t* pData, std::size_t n, std::uint8_t* pOut, std::size_t nOutMax,
                         std::size_t& nOutDone);

// One small message to send: a negotiation or a subnegotiation.
inline constexpr std::size_t TELNET_MESSAGE_MAX = 16;
struct TelnetMessage {
  std::array<std::uint8_t, TELNET_MESSAGE_MAX> aBytes{};
  std::size_t nSize = 0;
  const std::uint8_t* data() const { return aBytes.data(); }
  std::size_t size() const { return nSize; }
};

// IAC <command> <option>, command one of WILL, WONT, DO, DONT.
TelnetMessage TelnetNegotiation(std::uint8_t nCommand, std::uint8_t nOption);
// IAC SB COM-PORT-OPTION <code> <value...> IAC SE, the value escaped; the
// code is the command's, plus COM_PORT_SERVER_OFFSET from the server.
// nValue is at most 4.
TelnetMessage ComPortMessage(ComPortCommand command, ComPortSide side, const std::uint8_t* pValue, std::size_t nValue);
TelnetMessage ComPortSetBaudrate(std::uint32_t nBaud, ComPortSide side = ComPortSide::Client);  // 0 asks
TelnetMessage ComPortSetDatasize(std::uint8_t nBits, ComPortSide side = ComPortSide::Client);   // 0 asks
TelnetMessage ComPortSetParity(ComPortParity parity, ComPortSide side = ComPortSide::Client);
TelnetMessage ComPortSetStopsize(ComPortStopsize stopsize, ComPortSide side = ComPortSide::Client);
TelnetMessage ComPortSetControl(ComPortControl control, ComPortSide side = ComPortSide::Client);
TelnetMessage ComPortPurgeData(ComPortPurge purge, ComPortSide side = ComPortSide::Client);

// A COM-PORT-OPTION subnegotiation as received (the payload after the
// option byte, unescaped): the command, who sent it, and its value.
struct ComPortReceived {
  ComPortCommand command = ComPortCommand::Signature;
  ComPortSide side = ComPortSide::Client;  // a code of 100 and up comes from the server
  std::uint32_t nValue = 0;                // SET-BAUDRATE: 4 bytes big-endian; others: the first byte
  std::size_t nValueBytes = 0;             // bytes after the code
};
// Reads the payload of a COM-PORT-OPTION subnegotiation; false for an empty
// payload, an unknown code, or a SET-BAUDRATE without its four bytes.
bool ParseComPort(const std::uint8_t* pPayload, std::size_t n, ComPortReceived& received);

// Which end of the connection an option's state is about: this end
// performing it (WILL/WONT; the peer asks with DO/DONT) or the peer
// performing it (DO/DONT; the peer offers with WILL/WONT).
enum class TelnetSide : std::uint8_t { Us = 0, Him = 1 };

// Where every option stands at both ends of one connection, so that a
// negotiation is answered only when it changes an option's state (RFC 854's
// rule against loops, kept as RFC 1143 does): a peer that repeats WILL or
// DO for what is agreed, or WONT or DONT for what is off, gets no answer. A
// request for an option this end does not support is refused once a
// connection: a peer that repeats it has the answer already. Both ends of a
// network serial port use it, the program's device and the emulator's server.
class CTelnetOptions {
 public:
  // Forgets every option's state, as for a new connection; what is
  // supported stays.
  void Reset();
  // This end agrees when the peer asks for the option on that side.
  void Support(std::uint8_t nOption, TelnetSide side, bool bSupported = true);
  // This end asks for the option (WILL for Us, DO for Him); false, with
  // nothing to send, when it is on or asked for already.
  bool Request(std::uint8_t nOption, TelnetSide side, TelnetMessage& message);

  // What a received negotiation did.
  struct Outcome {
    bool bAnswer = false;  // answer is to be sent
    TelnetMessage answer;
    bool bChanged = false;  // the option went on or off
    bool bRefused = false;  // the peer refused this end's own request
  };
  Outcome Receive(std::uint8_t nCommand, std::uint8_t nOption);

  bool IsOn(std::uint8_t nOption, TelnetSide side) const { return StateOf(nOption, side) == State::Yes; }
  bool IsAsked(std::uint8_t nOption, TelnetSide side) const { return StateOf(nOption, side) == State::WantYes; }

 private:
  enum class State : std::uint8_t { No, Yes, WantYes };
  static constexpr std::size_t OPTIONS = 256;
  static std::size_t At(std::uint8_t nOption, TelnetSide side) {
    return static_cast<std::size_t>(side) * OPTIONS + nOption;
  }
  State StateOf(std::uint8_t nOption, TelnetSide side) const { return m_aState[At(nOption, side)]; }

  std::array<State, 2 * OPTIONS> m_aState{};
  std::array<bool, 2 * OPTIONS> m_aSupported{};
  std::array<bool, 2 * OPTIONS> m_aRefusedOnce{};  // a refusal was sent this connection
};

// What the decoder finds besides data.
class ITelnetEvents {
 public:
  virtual ~ITelnetEvents() = default;
  // IAC WILL/WONT/DO/DONT <option>.
  virtual void OnNegotiation(std::uint8_t nCommand, std::uint8_t nOption) = 0;
  // IAC SB <option> <payload> IAC SE, the payload unescaped. The pointer is
  // valid during the call only.
  virtual void OnSubnegotiation(std::uint8_t nOption, const std::uint8_t* pPayload, std::size_t n) = 0;
};

// The longest subnegotiation payload kept; a longer one is dropped whole
// (the bytes up to its IAC SE are swallowed, memory stays bounded).
inline constexpr std::size_t TELNET_SUBNEGOTIATION_MAX = 64;

// The incremental receive decoder: feed it the stream in any split; it
// gives the data bytes (IAC IAC as one 0xFF) and reports negotiations and
// subnegotiations as they complete. Other commands (NOP, GA, AYT...) are
// skipped. Inside a subnegotiation, IAC followed by anything but IAC or SE
// drops it and is read as that command.
class CTelnetDecoder {
 public:
  // Decodes n bytes of pIn; writes the data bytes among them to pData, which
  // has room for n bytes (data never outgrows its input), and gives their
  // number. pData may be pIn itself: decoding in place is safe.
  std::size_t Feed(const std::uint8_t* pIn, std::size_t n, std::uint8_t* pData, ITelnetEvents& events);
  // Forgets a half-received command, as for a new connection.
  void Reset();
  // Subnegotiations dropped: longer than TELNET_SUBNEGOTIATION_MAX, or
  // broken off by another command.
  std::size_t DroppedSubnegotiations() const { return m_nDropped; }

 private:
  void AfterIac(std::uint8_t b, std::uint8_t* pData, std::size_t& nData);
  void Keep(std::uint8_t b);

  enum class State : std::uint8_t { Data, Iac, Option, SbOption, Sb, SbIac };
  State m_state = State::Data;
  std::uint8_t m_nCommand = 0;  // the WILL/WONT/DO/DONT awaiting its option
  std::uint8_t m_nSbOption = 0;
  bool m_bSbOverflow = false;
  std::size_t m_nSb = 0;
  std::size_t m_nDropped = 0;
  std::array<std::uint8_t, TELNET_SUBNEGOTIATION_MAX> m_aSb{};
};
