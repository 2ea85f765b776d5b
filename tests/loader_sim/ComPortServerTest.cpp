// The emulator's RFC 2217 side without sockets: the answers to a client's
// negotiations and commands, and the port settings they leave, byte for byte.
#include "tools/loader-sim/ComPortServer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "tools/loader-sim/ListenAddress.h"

namespace loadersim::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Of(const TelnetMessage& m) { return Bytes(m.data(), m.data() + m.size()); }
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Bytes WILL_COM_PORT = Of(TelnetNegotiation(TELNET_WILL, TELNET_OPTION_COM_PORT));
const Bytes DO_COM_PORT = Of(TelnetNegotiation(TELNET_DO, TELNET_OPTION_COM_PORT));
const Bytes DONT_COM_PORT = Of(TelnetNegotiation(TELNET_DONT, TELNET_OPTION_COM_PORT));
const Bytes WILL_BINARY = Of(TelnetNegotiation(TELNET_WILL, TELNET_OPTION_BINARY));
const Bytes DO_BINARY = Of(TelnetNegotiation(TELNET_DO, TELNET_OPTION_BINARY));
const Bytes WONT_COM_PORT = Of(TelnetNegotiation(TELNET_WONT, TELNET_OPTION_COM_PORT));

Bytes ModemState(std::uint8_t nState) {
  return Of(ComPortMessage(ComPortCommand::NotifyModemstate, ComPortSide::Server, &nState, 1));
}
Bytes ModemMask(std::uint8_t nMask, ComPortSide side = ComPortSide::Client) {
  return Of(ComPortMessage(ComPortCommand::SetModemstateMask, side, &nMask, 1));
}
// The option agreed, and the modem lines told at once (carrier, DSR, CTS).
const Bytes AGREED = DO_COM_PORT + ModemState(0xB0);

LineSettings Initial() {
  LineSettings s;
  s.nBaud = 9600;
  s.cParity = 'N';
  return s;
}

struct Served {
  Bytes data;
  Bytes replies;
  LineSettings settings;
  ComPortCounts counts;
};

// Feeds the stream as the network line does: each completed subnegotiation
// is applied at once.
Served Serve(const Bytes& stream, bool bRefuse = false) {
  std::ostringstream log;
  CComPortServer server(bRefuse, log);
  server.Start(Initial());
  Served served;
  for (std::uint8_t b : stream) {
    std::uint8_t data = 0;
    if (server.Take(b, data)) served.data.push_back(data);
    if (server.Pending()) server.Apply();
  }
  served.replies.assign(server.Replies(), server.Replies() + server.RepliesSize());
  served.settings = server.Settings();
  served.counts = server.Counts();
  return served;
}

TEST(ComPortServer, AnswersEachCommandWithItsReplyAndKeepsTheSettings) {
  using S = ComPortSide;
  struct Case {
    const char* name;
    Bytes sent;     // after WILL COM-PORT-OPTION
    Bytes replies;  // after DO COM-PORT-OPTION and the modem state
    int nBaud;
    int nDataBits;
    char cParity;
    int nStopBits;
  };
  const Case cases[] = {
      {"speed", Of(ComPortSetBaudrate(38400)), Of(ComPortSetBaudrate(38400, S::Server)), 38400, 8, 'N', 1},
      // 0 asks for the current value; a speed the port cannot take is
      // answered with the one it keeps.
      {"speed asked", Of(ComPortSetBaudrate(0)), Of(ComPortSetBaudrate(9600, S::Server)), 9600, 8, 'N', 1},
      {"speed refused", Of(ComPortSetBaudrate(9000000)), Of(ComPortSetBaudrate(9600, S::Server)), 9600, 8, 'N', 1},
      // A speed whose bytes hold 0xFF travels escaped both ways.
      {"speed with 0xFF", Of(ComPortSetBaudrate(0x0001C2FF)), Of(ComPortSetBaudrate(0x0001C2FF, S::Server)), 0x0001C2FF,
       8, 'N', 1},
      {"framing",
       Of(ComPortSetDatasize(7)) + Of(ComPortSetParity(ComPortParity::Even)) +
           Of(ComPortSetStopsize(ComPortStopsize::Two)),
       Of(ComPortSetDatasize(7, S::Server)) + Of(ComPortSetParity(ComPortParity::Even, S::Server)) +
           Of(ComPortSetStopsize(ComPortStopsize::Two, S::Server)),
       9600, 7, 'E', 2},
      {"framing refused", Of(ComPortSetDatasize(9)) + Of(ComPortSetStopsize(ComPortStopsize::OneAndHalf)),
       Of(ComPortSetDatasize(8, S::Server)) + Of(ComPortSetStopsize(ComPortStopsize::One, S::Server)), 9600, 8, 'N', 1},
      {"flow control is none",
       Of(ComPortSetControl(ComPortControl::HardwareFlowControl)) +
           Of(ComPortSetControl(ComPortControl::RequestInboundFlowControl)),
       Of(ComPortSetControl(ComPortControl::NoFlowControl, S::Server)) +
           Of(ComPortSetControl(ComPortControl::InboundNoFlowControl, S::Server)),
       9600, 8, 'N', 1},
      {"purge", Of(ComPortPurgeData(ComPortPurge::Both)), Of(ComPortPurgeData(ComPortPurge::Both, S::Server)), 9600, 8,
       'N', 1},
      // The mask filters the lines; the state is told again only when what
      // the mask lets through differs from what was told.
      {"modem mask CTS", ModemMask(0x10), ModemMask(0x10, S::Server) + ModemState(0x10), 9600, 8, 'N', 1},
      {"modem mask of every line", ModemMask(0xFF), ModemMask(0xFF, S::Server), 9600, 8, 'N', 1},
      {"modem mask none", ModemMask(0), ModemMask(0, S::Server), 9600, 8, 'N', 1},
  };
  for (const Case& c : cases) {
    const Served served = Serve(WILL_COM_PORT + c.sent);
    EXPECT_EQ(served.replies, AGREED + c.replies) << c.name;
    EXPECT_EQ(served.settings.nBaud, c.nBaud) << c.name;
    EXPECT_EQ(served.settings.nDataBits, c.nDataBits) << c.name;
    EXPECT_EQ(served.settings.cParity, c.cParity) << c.name;
    EXPECT_EQ(served.settings.nStopBits, c.nStopBits) << c.name;
    EXPECT_TRUE(served.data.empty()) << c.name;
  }
}

TEST(ComPortServer, CountsAnRtsPulseOnlyWhenRtsDroppedAndRoseAgain) {
  const Bytes off = Of(ComPortSetControl(ComPortControl::RtsOff));
  const Bytes on = Of(ComPortSetControl(ComPortControl::RtsOn));
  const Bytes ask = Of(ComPortSetControl(ComPortControl::RequestRts));
  struct Case {
    Bytes sent;
    int nPulses;
    bool bRts;
  } const cases[] = {
      {on, 0, true},  // raised already
      {off, 0, false},
      {off + on, 1, true},
      {off + off + on + on + off + on, 2, true},
  };
  for (const Case& c : cases) {
    const Served served = Serve(WILL_COM_PORT + c.sent + ask);
    EXPECT_EQ(served.counts.nRtsPulses, c.nPulses);
    EXPECT_EQ(served.settings.bRts, c.bRts);
    const Bytes answer =
        Of(ComPortSetControl(c.bRts ? ComPortControl::RtsOn : ComPortControl::RtsOff, ComPortSide::Server));
    ASSERT_GE(served.replies.size(), answer.size());
    EXPECT_TRUE(std::equal(answer.begin(), answer.end(), served.replies.end() - static_cast<long>(answer.size())));
  }
}

TEST(ComPortServer, NegotiatesOncePerChangeAndDeclinesWhatItDoesNotOffer) {
  const Bytes will_echo = Of(TelnetNegotiation(TELNET_WILL, 1));
  const Bytes do_sga = Of(TelnetNegotiation(TELNET_DO, 3));
  struct Case {
    const char* name;
    Bytes sent;
    Bytes replies;
    bool bRefuse = false;
  } const cases[] = {
      {"binary both ways", WILL_BINARY + DO_BINARY,
       Of(TelnetNegotiation(TELNET_DO, 0)) + Of(TelnetNegotiation(TELNET_WILL, 0))},
      // Asked again for what is agreed: no answer, so no negotiation loop.
      {"asked twice", WILL_COM_PORT + WILL_COM_PORT + WILL_BINARY + WILL_BINARY,
       AGREED + Of(TelnetNegotiation(TELNET_DO, 0))},
      // Refused once a connection, however often asked.
      {"other options", will_echo + do_sga + will_echo + do_sga,
       Of(TelnetNegotiation(TELNET_DONT, 1)) + Of(TelnetNegotiation(TELNET_WONT, 3))},
      {"refused", WILL_COM_PORT + Of(ComPortSetBaudrate(38400)) + WILL_COM_PORT, DONT_COM_PORT, true},
      // Off again: answered once; what is off already gets nothing.
      {"withdrawn", WILL_COM_PORT + WONT_COM_PORT + WONT_COM_PORT + DONT_COM_PORT, AGREED + DONT_COM_PORT},
      // On again after off is a change: agreed again, the lines known already.
      {"agreed again", WILL_COM_PORT + WONT_COM_PORT + WILL_COM_PORT, AGREED + DONT_COM_PORT + DO_COM_PORT},
      // Commands before the option is agreed set nothing.
      {"not agreed", Of(ComPortSetBaudrate(38400)) + Of(ComPortPurgeData(ComPortPurge::Receive)), {}},
  };
  for (const Case& c : cases) {
    const Served served = Serve(c.sent, c.bRefuse);
    EXPECT_EQ(served.replies, c.replies) << c.name;
    EXPECT_EQ(served.settings.nBaud, 9600) << c.name;
    EXPECT_EQ(served.counts.nRefusals, c.bRefuse ? 1 : 0) << c.name;
  }
}

TEST(ComPortServer, GivesTheDataAroundCommandsWithEveryByteValue) {
  Bytes data;
  for (int i = 0; i < 256; ++i) data.push_back(static_cast<std::uint8_t>(i));
  Bytes escaped(TelnetEscapedMax(data.size()));
  std::size_t nWire = 0;
  TelnetEscape(data.data(), data.size(), escaped.data(), escaped.size(), nWire);
  escaped.resize(nWire);
  const Served served = Serve(WILL_COM_PORT + escaped + Of(ComPortSetBaudrate(19200)) + escaped);
  EXPECT_EQ(served.data, data + data);
  EXPECT_EQ(served.settings.nBaud, 19200);
}

TEST(ListenAddress, TakesLoopbackAddressesOnly) {
  struct Case {
    const char* text;
    bool bGood;
    const char* url;  // as it is given back; or the start of the error
  } const cases[] = {
      {"rfc2217://127.0.0.1:4001", true, "rfc2217://127.0.0.1:4001"},
      {"tcp://127.0.0.1:0", true, "tcp://127.0.0.1:0"},
      {"rfc2217://127.1.2.3:5", true, "rfc2217://127.1.2.3:5"},
      {"rfc2217://[::1]:4001", true, "rfc2217://[::1]:4001"},
      {"tcp://localhost:7", true, "tcp://127.0.0.1:7"},
      {"rfc2217://10.1.2.3:4001", false, "10.1.2.3 is not a loopback address"},
      {"rfc2217://0.0.0.0:4001", false, "0.0.0.0 is not a loopback address"},
      {"rfc2217://[::]:4001", false, ":: is not a loopback address"},
      {"rfc2217://device.example:4001", false, "device.example is not a loopback address"},
      {"rfc2217://127.0.0.1.5:4001", false, "127.0.0.1.5 is not a loopback address"},
      {"rfc2217://127.0.0.256:4001", false, "127.0.0.256 is not a loopback address"},
      {"rfc2217://:4001", false, "an empty host is not a loopback address"},
      {"rfc2217://127.0.0.1:65536", false, "rfc2217://127.0.0.1:65536: the port must be"},
      {"rfc2217://127.0.0.1", false, "rfc2217://127.0.0.1: the port must be"},
      {"telnet://127.0.0.1:23", false, "telnet://127.0.0.1:23: give rfc2217://"},
  };
  for (const Case& c : cases) {
    ListenAddress address;
    std::string error;
    EXPECT_EQ(ParseListenAddress(c.text, address, error), c.bGood) << c.text;
    if (c.bGood) {
      EXPECT_EQ(ListenUrl(address), c.url);
    } else {
      EXPECT_TRUE(error.starts_with(c.url)) << c.text << ": " << error;
    }
  }
}

}  // namespace
}  // namespace loadersim::test
