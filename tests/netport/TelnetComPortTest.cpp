/*
 * Checks Telnet escaping, decoding, COM-PORT messages and option negotiation on byte vectors in
 * memory, with no socket involved. Data runs in a circle: TelnetEscape and the ComPort builders
 * make wire bytes, CTelnetDecoder splits those back into plain data and ITelnetEvents calls, and
 * ParseComPort reads the payload such a call hands over. CTelnetOptions stands apart from the
 * bytes and only decides whether a received command needs an answer. Decoder and options both
 * carry state from one call to the next, so the tests build new ones for each stream, or call
 * Reset where forgetting is the point.
 */
#include "netport/TelnetComPort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the message into a vector so that a failed EXPECT_EQ compares and prints all its bytes.
Bytes ToBytes(const TelnetMessage& message) { return Bytes(message.data(), message.data() + message.size()); }

// Escapes in a single call: the buffer gets the worst-case size first, so all input must be taken,
// and is then cut to the nOut bytes really written. The check is an EXPECT because gtest's ASSERT
// macros only work in functions returning void.
Bytes Escaped(const Bytes& data) {
  Bytes out(TelnetEscapedMax(data.size()));
  std::size_t nOut = 0;
  const std::size_t nTaken = TelnetEscape(data.data(), data.size(), out.data(), out.size(), nOut);
  EXPECT_EQ(nTaken, data.size());
  out.resize(nOut);
  return out;
}

// What the decoder gave, as one readable record, so that two ways of
// feeding the same stream can be compared whole.
struct Recorder : ITelnetEvents {
  // Data and events are kept in separate lists, so a record shows the order within each, but not
  // where a command stood between two data bytes.
  Bytes data;
  std::vector<std::string> events;
  void OnNegotiation(std::uint8_t nCommand, std::uint8_t nOption) override {
    events.push_back("neg " + std::to_string(nCommand) + " " + std::to_string(nOption));
  }
  // Payload bytes are written in decimal after the option. An empty payload leaves just the colon,
  // as in "sb 1:", so it still differs from no subnegotiation at all.
  void OnSubnegotiation(std::uint8_t nOption, const std::uint8_t* p, std::size_t n) override {
    std::string text = "sb " + std::to_string(nOption) + ":";
    for (std::size_t i = 0; i < n; ++i) text += " " + std::to_string(p[i]);
    events.push_back(text);
  }
  // Appends to what earlier calls gave, so a stream may come in pieces. An output buffer as long
  // as the input is enough, because decoding only removes bytes: IAC IAC shrinks to one, and
  // commands leave nothing.
  void Feed(CTelnetDecoder& decoder, const std::uint8_t* p, std::size_t n) {
    Bytes out(n);
    const std::size_t nData = decoder.Feed(p, n, out.data(), *this);
    data.insert(data.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(nData));
  }
};

// Decoder and recorder are new for each call, so a command left half read at the end of one stream
// can't touch the next.
Recorder DecodeWhole(const Bytes& stream) {
  CTelnetDecoder decoder;
  Recorder recorder;
  recorder.Feed(decoder, stream.data(), stream.size());
  return recorder;
}

// Each 0xFF must cost exactly one extra byte: the seven-byte case holds three of them and becomes
// ten on the wire. The empty event list matters as much as the data, since an 0xFF left single
// before 0xFE would be read as a DONT command.
TEST(TelnetEscape, RoundTripsThroughTheDecoder) {
  Bytes everyByte;
  // The counter is an int because a uint8_t wraps to 0 after 255 and would never end the loop.
  for (int i = 0; i < 256; ++i) everyByte.push_back(static_cast<std::uint8_t>(i));
  const Bytes cases[] = {
      {},
      {0x01, 0x02, 0x03},
      {0xFF},
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
      {0x00, 0xFF, 0xFE, 0xFF, 0xFF, 0xFA, 0xF0},  // IAC next to DONT, SB and SE values
      everyByte,
  };
  for (const Bytes& data : cases) {
    const Bytes wire = Escaped(data);
    std::size_t nIac = 0;
    for (std::uint8_t b : data) nIac += b == 0xFF;
    EXPECT_EQ(wire.size(), data.size() + nIac);
    const Recorder decoded = DecodeWhole(wire);
    EXPECT_EQ(decoded.data, data);
    EXPECT_TRUE(decoded.events.empty());
  }
}

// Escapes through a buffer of one to three bytes, going on from nTaken each time. With room for
// two, the first call writes only 0x41: one byte is left, but the 0xFF after it needs a pair. The
// calls then give FF FF, FF FF, 42, FF FF, the same eight bytes as a single call.
TEST(TelnetEscape, NeverSplitsAnIacAcrossCalls) {
  const Bytes data = {0x41, 0xFF, 0xFF, 0x42, 0xFF};
  for (std::size_t nRoom = 1; nRoom <= 3; ++nRoom) {
    Bytes wire;
    std::size_t nTaken = 0;
    while (nTaken < data.size()) {
      std::uint8_t out[3];
      std::size_t nOut = 0;
      const std::size_t n = TelnetEscape(data.data() + nTaken, data.size() - nTaken, out, nRoom, nOut);
      if (nRoom == 1 && data[nTaken] == 0xFF) {
        ASSERT_EQ(n, 0u);  // no room for IAC IAC: nothing taken, nothing written
        ASSERT_EQ(nOut, 0u);
        break;
      }
      // Without progress here the loop would never end, so the test stops at once.
      ASSERT_GT(n, 0u);
      nTaken += n;
      wire.insert(wire.end(), out, out + nOut);
    }
    // With room for one byte the loop broke off at the first 0xFF, so the wire holds just 0x41 and
    // can't be compared with the whole.
    if (nRoom > 1) {
      EXPECT_EQ(wire, Escaped(data)) << "room " << nRoom;
    }
  }
}

// A stream with one of everything: data, escaped 0xFF, negotiations, a NOP,
// subnegotiations with escaped 0xFF in their payload and an empty one.
const Bytes MIXED = {0x10, 0xFF, 0xFF, 0x20, 0xFF, 0xFB, 0x2C, 0xFF, 0xF1, 0x30, 0xFF, 0xFA, 0x2C, 0x65, 0x00, 0xFF,
                     0xFF, 0x25, 0x80, 0xFF, 0xF0, 0x40, 0xFF, 0xFE, 0x00, 0xFF, 0xFA, 0x01, 0xFF, 0xF0, 0xFF};

// Events are in decimal: 0xFB 0x2C shows as "neg 251 44", and the payload byte 0x65 as 101. The
// NOP (0xFF 0xF1) leaves no trace, and neither does the single 0xFF at the end, which is a command
// still waiting for its second byte.
TEST(TelnetDecoder, ReadsEachKindOfElement) {
  const Recorder decoded = DecodeWhole(MIXED);
  EXPECT_EQ(decoded.data, (Bytes{0x10, 0xFF, 0x20, 0x30, 0x40}));
  const std::vector<std::string> expected = {"neg 251 44", "sb 44: 101 0 255 37 128", "neg 254 0", "sb 1:"};
  EXPECT_EQ(decoded.events, expected);
}

// Cuts the 31 bytes into three pieces at every pair i <= j, 528 ways in all, empty pieces
// included. A cut at 2 parts the first escaped 0xFF, so the decoder must remember the IAC between
// calls; two cuts close together also leave it only one byte, or none, in a call.
TEST(TelnetDecoder, GivesTheSameAtEverySplitOfTheStream) {
  const Recorder whole = DecodeWhole(MIXED);
  for (std::size_t i = 0; i <= MIXED.size(); ++i) {
    for (std::size_t j = i; j <= MIXED.size(); ++j) {
      CTelnetDecoder decoder;
      Recorder parts;
      parts.Feed(decoder, MIXED.data(), i);
      parts.Feed(decoder, MIXED.data() + i, j - i);
      parts.Feed(decoder, MIXED.data() + j, MIXED.size() - j);
      ASSERT_EQ(parts.data, whole.data) << "split at " << i << " and " << j;
      ASSERT_EQ(parts.events, whole.events) << "split at " << i << " and " << j;
    }
  }
}

// Input and output are the same buffer. This works only while the write position never passes the
// read position; a decoder that wrote ahead would overwrite bytes it has yet to read.
TEST(TelnetDecoder, DecodesInPlace) {
  Bytes buffer = MIXED;
  CTelnetDecoder decoder;
  Recorder events;
  const std::size_t n = decoder.Feed(buffer.data(), buffer.size(), buffer.data(), events);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n)), DecodeWhole(MIXED).data);
}

// The 256 blocks of 4096 bytes make 1,048,576, and the dropping has to last across all these
// calls. At IAC SE the whole subnegotiation counts as one drop with no event, and the 0x61 right
// after it is data again.
TEST(TelnetDecoder, KeepsMemoryBoundedAgainstAHostilePeer) {
  // An endless subnegotiation: a megabyte without IAC SE is swallowed
  // without growing anything, then dropped whole when it ends.
  CTelnetDecoder decoder;
  Recorder recorder;
  const Bytes start = {0xFF, 0xFA, 0x2C};
  recorder.Feed(decoder, start.data(), start.size());
  const Bytes junk(4096, 0x55);
  for (int i = 0; i < 256; ++i) recorder.Feed(decoder, junk.data(), junk.size());
  const Bytes end = {0xFF, 0xF0, 0x61};
  recorder.Feed(decoder, end.data(), end.size());
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_EQ(recorder.data, Bytes{0x61});
  EXPECT_EQ(decoder.DroppedSubnegotiations(), 1u);
}

// At the limit the payload takes twice TELNET_SUBNEGOTIATION_MAX bytes on the wire and must still
// arrive, so a limit applied to wire bytes would fail the first round. One byte more and the
// payload is not cut short but dropped whole, and counted.
TEST(TelnetDecoder, KeepsThePayloadUpToItsLimitAndDropsOneByteMore) {
  for (const std::size_t nPayload : {TELNET_SUBNEGOTIATION_MAX, TELNET_SUBNEGOTIATION_MAX + 1}) {
    // Every payload byte 0xFF, escaped: the limit counts unescaped bytes.
    Bytes stream = {0xFF, 0xFA, 0x2C};
    const Bytes escaped = Escaped(Bytes(nPayload, 0xFF));
    stream.insert(stream.end(), escaped.begin(), escaped.end());
    stream.insert(stream.end(), {0xFF, 0xF0});
    CTelnetDecoder decoder;
    Recorder recorder;
    recorder.Feed(decoder, stream.data(), stream.size());
    const bool bFits = nPayload <= TELNET_SUBNEGOTIATION_MAX;
    EXPECT_EQ(recorder.events.size(), bFits ? 1u : 0u) << nPayload;
    EXPECT_EQ(decoder.DroppedSubnegotiations(), bFits ? 0u : 1u) << nPayload;
  }
}

TEST(TelnetDecoder, ReadsACommandThatBreaksOffASubnegotiation) {
  // IAC WILL inside a subnegotiation: the subnegotiation is dropped, the
  // negotiation counts, and data after it is data again.
  const Recorder decoded = DecodeWhole({0xFF, 0xFA, 0x2C, 0x01, 0xFF, 0xFB, 0x00, 0x41});
  // No "sb 44: 1" stands before the negotiation: the payload byte received so far is not handed
  // over as if it were complete.
  EXPECT_EQ(decoded.events, std::vector<std::string>{"neg 251 0"});
  EXPECT_EQ(decoded.data, Bytes{0x41});
}

// The first piece stops inside a subnegotiation for option 44. Without the Reset, 0x41 and 0x42
// would be taken as more of its payload and no data would come out.
TEST(TelnetDecoder, ResetForgetsAHalfReceivedCommand) {
  CTelnetDecoder decoder;
  Recorder recorder;
  const Bytes half = {0xFF, 0xFA, 0x2C, 0x01};
  recorder.Feed(decoder, half.data(), half.size());
  decoder.Reset();
  const Bytes next = {0x41, 0x42};
  recorder.Feed(decoder, next.data(), next.size());
  EXPECT_EQ(recorder.data, (Bytes{0x41, 0x42}));
}

TEST(TelnetNegotiation, IsThreeBytes) {
  EXPECT_EQ(ToBytes(TelnetNegotiation(TELNET_WILL, TELNET_OPTION_COM_PORT)), (Bytes{0xFF, 0xFB, 0x2C}));
  EXPECT_EQ(ToBytes(TelnetNegotiation(TELNET_DO, TELNET_OPTION_BINARY)), (Bytes{0xFF, 0xFD, 0x00}));
}

// Each row is IAC SB, option 44, the command code, the value, then IAC SE. The baud rate is four
// bytes with the highest first, so 115200, which is 0x0001C200, goes as 00 01 C2 00; the other
// values take one byte.
TEST(ComPortBuilders, GiveTheBytesOfTheComPortTables) {
  struct Case {
    const char* name;
    TelnetMessage message;
    Bytes wire;
  };
  using P = ComPortParity;
  using S = ComPortStopsize;
  using C = ComPortControl;
  const Case cases[] = {
      {"baud 9600", ComPortSetBaudrate(9600), {0xFF, 0xFA, 44, 1, 0x00, 0x00, 0x25, 0x80, 0xFF, 0xF0}},
      {"baud 115200", ComPortSetBaudrate(115200), {0xFF, 0xFA, 44, 1, 0x00, 0x01, 0xC2, 0x00, 0xFF, 0xF0}},
      {"baud query", ComPortSetBaudrate(0), {0xFF, 0xFA, 44, 1, 0, 0, 0, 0, 0xFF, 0xF0}},
      // A value byte of 0xFF is doubled inside the subnegotiation too.
      {"baud with 0xFF bytes",
       ComPortSetBaudrate(0x00FF00FF),
       {0xFF, 0xFA, 44, 1, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xF0}},
      {"datasize 8", ComPortSetDatasize(8), {0xFF, 0xFA, 44, 2, 8, 0xFF, 0xF0}},
      {"datasize 7", ComPortSetDatasize(7), {0xFF, 0xFA, 44, 2, 7, 0xFF, 0xF0}},
      {"parity none", ComPortSetParity(P::None), {0xFF, 0xFA, 44, 3, 1, 0xFF, 0xF0}},
      {"parity odd", ComPortSetParity(P::Odd), {0xFF, 0xFA, 44, 3, 2, 0xFF, 0xF0}},
      {"parity even", ComPortSetParity(P::Even), {0xFF, 0xFA, 44, 3, 3, 0xFF, 0xF0}},
      {"parity mark", ComPortSetParity(P::Mark), {0xFF, 0xFA, 44, 3, 4, 0xFF, 0xF0}},
      {"parity space", ComPortSetParity(P::Space), {0xFF, 0xFA, 44, 3, 5, 0xFF, 0xF0}},
      {"stop 1", ComPortSetStopsize(S::One), {0xFF, 0xFA, 44, 4, 1, 0xFF, 0xF0}},
      {"stop 2", ComPortSetStopsize(S::Two), {0xFF, 0xFA, 44, 4, 2, 0xFF, 0xF0}},
      {"stop 1.5", ComPortSetStopsize(S::OneAndHalf), {0xFF, 0xFA, 44, 4, 3, 0xFF, 0xF0}},
      {"no flow control", ComPortSetControl(C::NoFlowControl), {0xFF, 0xFA, 44, 5, 1, 0xFF, 0xF0}},
      {"xon/xoff", ComPortSetControl(C::XonXoffFlowControl), {0xFF, 0xFA, 44, 5, 2, 0xFF, 0xF0}},
      {"hardware flow", ComPortSetControl(C::HardwareFlowControl), {0xFF, 0xFA, 44, 5, 3, 0xFF, 0xF0}},
      {"DTR on", ComPortSetControl(C::DtrOn), {0xFF, 0xFA, 44, 5, 8, 0xFF, 0xF0}},
      {"DTR off", ComPortSetControl(C::DtrOff), {0xFF, 0xFA, 44, 5, 9, 0xFF, 0xF0}},
      {"RTS on", ComPortSetControl(C::RtsOn), {0xFF, 0xFA, 44, 5, 11, 0xFF, 0xF0}},
      {"RTS off", ComPortSetControl(C::RtsOff), {0xFF, 0xFA, 44, 5, 12, 0xFF, 0xF0}},
      {"purge receive", ComPortPurgeData(ComPortPurge::Receive), {0xFF, 0xFA, 44, 12, 1, 0xFF, 0xF0}},
      {"purge transmit", ComPortPurgeData(ComPortPurge::Transmit), {0xFF, 0xFA, 44, 12, 2, 0xFF, 0xF0}},
      {"purge both", ComPortPurgeData(ComPortPurge::Both), {0xFF, 0xFA, 44, 12, 3, 0xFF, 0xF0}},
      // The server answers with the code plus 100.
      {"server baud",
       ComPortSetBaudrate(57600, ComPortSide::Server),
       {0xFF, 0xFA, 44, 101, 0x00, 0x00, 0xE1, 0x00, 0xFF, 0xF0}},
      {"server RTS on", ComPortSetControl(C::RtsOn, ComPortSide::Server), {0xFF, 0xFA, 44, 105, 11, 0xFF, 0xF0}},
      {"server purge", ComPortPurgeData(ComPortPurge::Both, ComPortSide::Server), {0xFF, 0xFA, 44, 112, 3, 0xFF, 0xF0}},
  };
  for (const Case& c : cases) EXPECT_EQ(ToBytes(c.message), c.wire) << c.name;
}

// Each message goes through the decoder first, since ParseComPort expects a payload without
// framing and with doubled 0xFF already undone. The server's code 101 must come back as
// SetBaudrate with side Server, the 100 taken off again. One-byte values arrive widened in nValue,
// so even parity is 3.
TEST(ComPortParse, ReadsWhatTheBuildersWrite) {
  struct Case {
    TelnetMessage message;
    ComPortCommand command;
    ComPortSide side;
    std::uint32_t nValue;
  };
  const Case cases[] = {
      {ComPortSetBaudrate(0x00FF00FF), ComPortCommand::SetBaudrate, ComPortSide::Client, 0x00FF00FF},
      {ComPortSetBaudrate(38400, ComPortSide::Server), ComPortCommand::SetBaudrate, ComPortSide::Server, 38400},
      {ComPortSetParity(ComPortParity::Even), ComPortCommand::SetParity, ComPortSide::Client, 3},
      {ComPortSetControl(ComPortControl::DtrOff, ComPortSide::Server), ComPortCommand::SetControl, ComPortSide::Server,
       9},
      {ComPortPurgeData(ComPortPurge::Receive), ComPortCommand::PurgeData, ComPortSide::Client, 1},
  };
  for (const Case& c : cases) {
    struct Catch : ITelnetEvents {
      ComPortReceived received;
      bool bParsed = false;
      void OnNegotiation(std::uint8_t, std::uint8_t) override {}
      void OnSubnegotiation(std::uint8_t nOption, const std::uint8_t* p, std::size_t n) override {
        // The option is tested first, so ParseComPort only sees payloads of option 44. bParsed
        // stays false if no subnegotiation arrives.
        bParsed = nOption == TELNET_OPTION_COM_PORT && ParseComPort(p, n, received);
      }
    } sink;
    CTelnetDecoder decoder;
    std::uint8_t out[TELNET_MESSAGE_MAX];
    // A message is all framing and payload, so no byte of it may come out as data.
    EXPECT_EQ(decoder.Feed(c.message.data(), c.message.size(), out, sink), 0u);
    ASSERT_TRUE(sink.bParsed);
    EXPECT_EQ(sink.received.command, c.command);
    EXPECT_EQ(sink.received.side, c.side);
    EXPECT_EQ(sink.received.nValue, c.nValue);
  }
}

// For the empty payload, data() may be null, so the size has to be looked at before the code is
// read. The cut ones carry two of the four baud rate bytes.
TEST(ComPortParse, RefusesMalformedPayloads) {
  const Bytes cases[] = {
      {},                 // no code at all
      {13},               // past PURGE-DATA
      {113},              // the server's past PURGE-DATA
      {1, 0x00, 0x25},    // SET-BAUDRATE cut short
      {101, 0x00, 0x00},  // its reply cut short
  };
  for (const Bytes& payload : cases) {
    ComPortReceived received;
    EXPECT_FALSE(ParseComPort(payload.data(), payload.size(), received)) << payload.size();
  }
}

// The answers to a stream of negotiations, as "DO 44" and so on; "-" for a
// negotiation that needs none. Option 0 is supported on both sides, 44 only
// as this end's (WILL), and this end asked for 44 before the stream.
std::string Answers(const std::vector<std::pair<std::uint8_t, std::uint8_t>>& received, bool bAsk44) {
  // Support comes first and Reset after it, so Reset may clear the state of a connection but must
  // keep the list of supported options.
  CTelnetOptions options;
  options.Support(TELNET_OPTION_BINARY, TelnetSide::Us);
  options.Support(TELNET_OPTION_BINARY, TelnetSide::Him);
  options.Support(TELNET_OPTION_COM_PORT, TelnetSide::Us);
  options.Reset();
  TelnetMessage request;
  // The request's bytes are not compared here. What counts is that 44 is now marked as asked, so a
  // DO 44 that follows is the peer's agreement and gets "-" instead of "WILL 44".
  if (bAsk44) {
    EXPECT_TRUE(options.Request(TELNET_OPTION_COM_PORT, TelnetSide::Us, request));
  }
  std::string text;
  for (const auto& [nCommand, nOption] : received) {
    const CTelnetOptions::Outcome outcome = options.Receive(nCommand, nOption);
    if (!text.empty()) text += ", ";
    // In the three-byte answer, index 1 is the command and index 2 the option; index 0 is IAC.
    text += outcome.bAnswer ? std::string(TelnetNegotiationName(outcome.answer.aBytes[1])) + " " +
                                  std::to_string(outcome.answer.aBytes[2])
                            : "-";
    // Marks only a refusal of this end's own request. A DONT that withdraws an option already
    // agreed is answered with WONT and carries no mark.
    if (outcome.bRefused) text += " (refused)";
  }
  return text;
}

// Answering repeats could make two ends confirm each other's confirmations for ever, so only a
// change gets a reply. In "WILL, WONT, WONT, WILL" the option goes on, off, stays off, and on
// again: three answers and one "-". For the unsupported option 1, even a DONT in between does not
// bring the refusal back.
TEST(TelnetOptions, AnswerOnlyWhenAnOptionsStateChanges) {
  constexpr std::uint8_t WILL = TELNET_WILL, WONT = TELNET_WONT, DO = TELNET_DO, DONT = TELNET_DONT;
  struct Case {
    const char* name;
    bool bAsk44;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> received;
    const char* answers;
  };
  const Case cases[] = {
      // A supported option: agreed once; repeats get nothing, both sides.
      {"WILL repeated", false, {{WILL, 0}, {WILL, 0}, {WILL, 0}}, "DO 0, -, -"},
      {"DO repeated", false, {{DO, 0}, {DO, 0}}, "WILL 0, -"},
      // Off, then on again: each change answered once.
      {"WILL, WONT, WONT, WILL", false, {{WILL, 0}, {WONT, 0}, {WONT, 0}, {WILL, 0}}, "DO 0, DONT 0, -, DO 0"},
      {"DO, DONT, DONT, DO", false, {{DO, 0}, {DONT, 0}, {DONT, 0}, {DO, 0}}, "WILL 0, WONT 0, -, WILL 0"},
      // What is off already needs no refusal.
      {"WONT and DONT when off", false, {{WONT, 0}, {DONT, 0}, {WONT, 7}, {DONT, 7}}, "-, -, -, -"},
      // Not supported: refused once a connection, whatever the repeats.
      {"DO unsupported", false, {{DO, 1}, {DO, 1}, {DONT, 1}, {DO, 1}}, "WONT 1, -, -, -"},
      {"WILL unsupported", false, {{WILL, 3}, {WILL, 3}}, "DONT 3, -"},
      // Supported on one side only: the peer's WILL 44 is refused.
      {"one side only", false, {{DO, 44}, {WILL, 44}, {WILL, 44}}, "WILL 44, DONT 44, -"},
      // This end's own request: the answer needs none, nor do its repeats;
      // a refusal of it needs none either.
      {"request agreed", true, {{DO, 44}, {DO, 44}}, "-, -"},
      {"request refused", true, {{DONT, 44}, {DONT, 44}}, "- (refused), -"},
      {"request refused, asked later", true, {{DONT, 44}, {DO, 44}}, "- (refused), WILL 44"},
      {"agreed, then withdrawn", true, {{DO, 44}, {DONT, 44}, {DONT, 44}}, "-, WONT 44, -"},
  };
  for (const Case& c : cases) EXPECT_EQ(Answers(c.received, c.bAsk44), c.answers) << c.name;
}

// Follows one option of the peer's side from asked to on to forgotten. Request returns true only
// from the off state, so it fails both while the answer is awaited and after the WILL.
TEST(TelnetOptions, AskOnlyForWhatIsOffAndForgetOnReset) {
  CTelnetOptions options;
  options.Support(TELNET_OPTION_BINARY, TelnetSide::Him);
  TelnetMessage message;
  ASSERT_TRUE(options.Request(TELNET_OPTION_BINARY, TelnetSide::Him, message));
  EXPECT_EQ(ToBytes(message), (Bytes{TELNET_IAC, TELNET_DO, TELNET_OPTION_BINARY}));
  EXPECT_TRUE(options.IsAsked(TELNET_OPTION_BINARY, TelnetSide::Him));
  EXPECT_FALSE(options.Request(TELNET_OPTION_BINARY, TelnetSide::Him, message));  // asked already
  options.Receive(TELNET_WILL, TELNET_OPTION_BINARY);
  EXPECT_TRUE(options.IsOn(TELNET_OPTION_BINARY, TelnetSide::Him));
  EXPECT_FALSE(options.IsOn(TELNET_OPTION_BINARY, TelnetSide::Us));
  EXPECT_FALSE(options.Request(TELNET_OPTION_BINARY, TelnetSide::Him, message));  // on already
  // A new connection: every option off and every refusal to be said again.
  options.Receive(TELNET_DO, 1);
  options.Reset();
  EXPECT_FALSE(options.IsOn(TELNET_OPTION_BINARY, TelnetSide::Him));
  // The same DO 1 was refused before the Reset, and a repeat would get no answer, so an answer
  // here shows that the refusal was forgotten.
  EXPECT_TRUE(options.Receive(TELNET_DO, 1).bAnswer);
  EXPECT_TRUE(options.Request(TELNET_OPTION_BINARY, TelnetSide::Him, message));
}

}  // namespace
