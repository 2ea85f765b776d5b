// The network serial device against a small server on loopback: what it
// negotiates, what the line settings become on the wire, 0xFF both ways, a
// server that refuses the option, and the ways a connection fails or ends.
#include "netport/NetSerialDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackServer.h"
#include "netport/NetAddress.h"
#include "netport/PortDevice.h"
#include "platform/system/SystemError.h"

namespace {

using loopback::Answer;
using loopback::Bytes;
using loopback::CServer;
using loopback::Record;

std::string Address(const char* pszScheme, const CServer& server) {
  return std::string(pszScheme) + "://127.0.0.1:" + std::to_string(server.Port());
}

struct Notices {
  std::shared_ptr<std::vector<std::string>> pLines = std::make_shared<std::vector<std::string>>();
  NetDeviceOptions Options(int nNegotiationWaitMs = NET_NEGOTIATION_WAIT_MS) const {
    NetDeviceOptions options;
    options.nNegotiationWaitMs = nNegotiationWaitMs;
    auto pTarget = pLines;
    options.notice = [pTarget](const std::string& line) { pTarget->push_back(line); };
    return options;
  }
};

// Reads until n data bytes came or the line went quiet for a while.
Bytes ReadBytes(ISerialDevice& device, std::size_t n) {
  Bytes got;
  CWakeEvent release;
  while (got.size() < n) {
    if (device.WaitReadable(release) != SerialWait::Ready) break;
    int nWaiting = 0;
    EXPECT_TRUE(device.InQueue(nWaiting).Ok());
    std::uint8_t buffer[256];
    int nDone = 0;
    if (!device.Read(buffer, sizeof buffer, nDone).Ok()) break;
    got.insert(got.end(), buffer, buffer + nDone);
  }
  return got;
}

void WriteAll(ISerialDevice& device, const Bytes& bytes) {
  std::size_t nSent = 0;
  CWakeEvent release;
  while (nSent < bytes.size()) {
    int nDone = 0;
    const SerialStatus status = device.Write(bytes.data() + nSent, static_cast<int>(bytes.size() - nSent), nDone);
    nSent += static_cast<std::size_t>(nDone);
    if (status.nError == SerialError::WouldBlock) {
      ASSERT_EQ(device.WaitWritable(release), SerialWait::Ready);
    }
    ASSERT_TRUE(status.Ok() || status.nError == SerialError::WouldBlock);
  }
}

TEST(NetSerialDevice, OffersTheOptionsAndRefusesWhatItDoesNotSupport) {
  CServer server(Answer::Accept);
  ASSERT_TRUE(server.Listening());
  const auto device = CreateNetSerialDevice();
  ASSERT_TRUE(device->Open(Address("rfc2217", server)).Ok());
  EXPECT_TRUE(device->IsOpen());
  // The server asks for ECHO and offers SUPPRESS-GO-AHEAD: neither is supported.
  // The answers go out as the requests are read, ahead of the data after them.
  server.Send({TELNET_IAC, TELNET_DO, 1, TELNET_IAC, TELNET_WILL, 3, 0x55});
  EXPECT_EQ(ReadBytes(*device, 1), Bytes{0x55});
  const Record record = server.WaitFor([&](const Record& r) { return r.negotiations.size() >= 5; });
  EXPECT_EQ(record.negotiations, (std::vector<std::string>{"WILL 44", "WILL 0", "DO 0", "WONT 1", "DONT 3"}));
  EXPECT_EQ(device->FindHolder(Address("rfc2217", server)), 0);
}

TEST(NetSerialDevice, SendsEachSettingAsItsComPortCommand) {
  CServer server(Answer::Accept);
  ASSERT_TRUE(server.Listening());
  const auto device = CreateNetSerialDevice();
  ASSERT_TRUE(device->Open(Address("rfc2217", server)).Ok());

  SerialLine even;
  even.nBaud = 57600;
  even.cParity = 'E';
  SerialLine twoStops;
  twoStops.nBaud = 9600;
  twoStops.nStopBits = 2;
  twoStops.bRaiseRts = false;
  struct Case {
    const char* name;
    std::function<void()> act;
    std::vector<Bytes> payloads;
  };
  const Case cases[] = {
      {"57600 8E1",
       [&] { device->SetLine(even); },
       {{1, 0x00, 0x00, 0xE1, 0x00}, {2, 8}, {3, 3}, {4, 1}, {5, 1}, {5, 8}, {5, 11}}},
      {"9600 8N2 without RTS",
       [&] { device->SetLine(twoStops); },
       {{1, 0x00, 0x00, 0x25, 0x80}, {2, 8}, {3, 1}, {4, 2}, {5, 1}, {5, 8}}},
      // The connect handshake's pulse.
      {"RTS dropped", [&] { device->SetRts(false); }, {{5, 12}}},
      {"RTS raised", [&] { device->SetRts(true); }, {{5, 11}}},
      {"purge both", [&] { device->Purge(true, true); }, {{12, 3}}},
      {"purge receive", [&] { device->Purge(false, true); }, {{12, 1}}},
      {"purge transmit", [&] { device->Purge(true, false); }, {{12, 2}}},
  };
  for (const Case& c : cases) {
    const std::size_t nBefore = server.Now().comPort.size();
    c.act();
    const Record record =
        server.WaitFor([&](const Record& r) { return r.comPort.size() >= nBefore + c.payloads.size(); });
    const std::vector<Bytes> got(record.comPort.begin() + static_cast<std::ptrdiff_t>(nBefore), record.comPort.end());
    EXPECT_EQ(got, c.payloads) << c.name;
  }
  SerialLine line;
  ASSERT_TRUE(device->GetLine(line).Ok());
  EXPECT_EQ(line.nBaud, 9600);
  EXPECT_EQ(line.nStopBits, 2);
}

TEST(NetSerialDevice, CarriesEveryByteValueBothWays) {
  CServer server(Answer::Accept);
  ASSERT_TRUE(server.Listening());
  const auto device = CreateNetSerialDevice();
  ASSERT_TRUE(device->Open(Address("rfc2217", server)).Ok());

  Bytes everyByte;
  for (int i = 0; i < 256; ++i) everyByte.push_back(static_cast<std::uint8_t>(i));
  everyByte.insert(everyByte.end(), {0xFF, 0xFF, 0xFF});
  WriteAll(*device, everyByte);
  const Record record = server.WaitFor([&](const Record& r) { return r.data.size() >= everyByte.size(); });
  EXPECT_EQ(record.data, everyByte);
  // On the wire each 0xFF went doubled.
  const auto nIac = std::count(record.wire.begin(), record.wire.end(), TELNET_IAC);
  EXPECT_GE(nIac, 2 * 4);

  // From the server: escaped 0xFF, a NOP, a notification in between.
  server.Send({0xFF, 0xFF, 0x42, TELNET_IAC, 241, TELNET_IAC, TELNET_SB, TELNET_OPTION_COM_PORT, 107, 0x30, TELNET_IAC,
               TELNET_SE, 0x43, 0xFF, 0xFF});
  EXPECT_EQ(ReadBytes(*device, 4), (Bytes{0xFF, 0x42, 0x43, 0xFF}));
}

TEST(NetSerialDevice, RawTcpCarriesBytesAsTheyAreAndTakesLineSettingsQuietly) {
  for (const bool bIpv6 : {false, true}) {
    CServer server(Answer::Raw, bIpv6);
    if (!server.Listening()) {
      ASSERT_TRUE(bIpv6) << "no IPv4 loopback";
      continue;  // a machine without ::1
    }
    const std::string host = bIpv6 ? "[::1]" : "127.0.0.1";
    const auto device = CreateNetSerialDevice();
    ASSERT_TRUE(device->Open("tcp://" + host + ":" + std::to_string(server.Port())).Ok()) << host;
    SerialLine line;
    line.nBaud = 38400;
    EXPECT_TRUE(device->SetLine(line).Ok());
    EXPECT_TRUE(device->SetRts(false).Ok());
    device->Purge(true, true);
    const Bytes bytes = {0x01, 0xFF, 0xFA, 0x2C, 0xFF};
    WriteAll(*device, bytes);
    const Record record = server.WaitFor([&](const Record& r) { return r.wire.size() >= bytes.size(); });
    EXPECT_EQ(record.wire, bytes) << host;  // no negotiation, no escaping, no settings
    server.Send({0xFF, 0x00, 0xFF});
    EXPECT_EQ(ReadBytes(*device, 3), (Bytes{0xFF, 0x00, 0xFF})) << host;
  }
}

TEST(NetSerialDevice, SaysOnceThatTheServerRefusesTheOptionAndStillCarriesData) {
  struct Case {
    Answer answer;
    const char* pszHow;
  };
  for (const Case& c : {Case{Answer::Refuse, "refuses"}, Case{Answer::RefuseWithWont, "refuses"},
                        Case{Answer::NoComPort, "does not answer to"}}) {
    CServer server(c.answer);
    ASSERT_TRUE(server.Listening());
    const Notices notices;
    const auto device = CreateNetSerialDevice(notices.Options(200));
    const std::string address = Address("rfc2217", server);
    for (int nOpen = 1; nOpen <= 2; ++nOpen) {
      ASSERT_TRUE(device->Open(address).Ok()) << c.pszHow;
      server.WaitFor([&](const Record& r) { return r.nConnections == nOpen; });
      EXPECT_FALSE(device->SetsLineSpeed()) << c.pszHow;
      SerialLine line;
      EXPECT_TRUE(device->SetLine(line).Ok());
      EXPECT_TRUE(device->SetRts(false).Ok());
      WriteAll(*device, {0x41, 0xFF});
      const Record record = server.WaitFor([&](const Record& r) { return r.data.size() >= 2u * nOpen; });
      EXPECT_TRUE(record.comPort.empty()) << c.pszHow;  // nothing goes to an option not agreed
      server.Send({0x42});
      EXPECT_EQ(ReadBytes(*device, 1), Bytes{0x42});
      device->Close();
    }
    ASSERT_EQ(notices.pLines->size(), 1u) << c.pszHow;
    const std::string& line = notices.pLines->front();
    EXPECT_NE(line.find(address), std::string::npos) << line;
    EXPECT_NE(line.find(c.pszHow), std::string::npos) << line;
  }
}

TEST(NetSerialDevice, OnlyAServerThatAgreedSetsTheLinesSpeed) {
  CServer accepting(Answer::Accept);
  CServer raw(Answer::Raw);
  ASSERT_TRUE(accepting.Listening() && raw.Listening());
  const auto device = CreateNetSerialDevice();
  ASSERT_TRUE(device->Open(Address("rfc2217", accepting)).Ok());
  EXPECT_TRUE(device->SetsLineSpeed());
  ASSERT_TRUE(device->Open(Address("tcp", raw)).Ok());
  EXPECT_FALSE(device->SetsLineSpeed());
}

// A plain relay given as rfc2217://: whether it is silent until asked or
// sends first, its bytes go as they are both ways, and that is said once.
TEST(NetSerialDevice, APeerWithoutTelnetCarriesRawBytes) {
  for (const bool bPeerSendsFirst : {false, true}) {
    CServer server(Answer::Raw);
    ASSERT_TRUE(server.Listening());
    if (bPeerSendsFirst) server.Send({0x42, 0xFF});  // leaves as soon as the connection is taken
    const Notices notices;
    // The first byte decides at once: a peer that sends first never waits
    // out the negotiation's time (a minute here, were it waited for).
    const auto device = CreateNetSerialDevice(notices.Options(bPeerSendsFirst ? 60000 : 200));
    const std::string address = Address("rfc2217", server);
    ASSERT_TRUE(device->Open(address).Ok());
    EXPECT_FALSE(device->SetsLineSpeed());
    if (bPeerSendsFirst) {
      EXPECT_EQ(ReadBytes(*device, 2), (Bytes{0x42, 0xFF}));
    }
    // The options offered on connecting (WILL COM-PORT-OPTION, WILL and DO
    // BINARY) cross on their own time: the server must have them all before
    // what follows them can be told apart.
    constexpr std::size_t nOffer = 9;
    server.WaitFor([&](const Record& r) { return r.wire.size() >= nOffer; });
    const Bytes bytes = {0x01, 0xFF, 0xFA, 0x2C, 0xFF};
    WriteAll(*device, bytes);
    const Record record = server.WaitFor([&](const Record& r) { return r.wire.size() >= nOffer + bytes.size(); });
    EXPECT_EQ(Bytes(record.wire.begin() + static_cast<std::ptrdiff_t>(nOffer), record.wire.end()), bytes);
    server.Send({0xFF, 0xFB, 0x2C});  // IAC WILL COM-PORT-OPTION from a raw device is data
    EXPECT_EQ(ReadBytes(*device, 3), (Bytes{0xFF, 0xFB, 0x2C}));
    ASSERT_EQ(notices.pLines->size(), 1u);
    EXPECT_NE(notices.pLines->front().find(address), std::string::npos);
    EXPECT_NE(notices.pLines->front().find("no Telnet"), std::string::npos) << notices.pLines->front();
  }
}

// A server that repeats its negotiation (over and over, or in a flood) gets
// one answer per change of an option's state, and the data around it.
TEST(NetSerialDevice, AnswersANegotiationOnlyWhenItChangesAnOptionsState) {
  CServer server(Answer::Accept);
  ASSERT_TRUE(server.Listening());
  const auto device = CreateNetSerialDevice();
  ASSERT_TRUE(device->Open(Address("rfc2217", server)).Ok());
  const std::size_t nBefore =
      server.WaitFor([](const Record& r) { return r.negotiations.size() >= 3; }).negotiations.size();
  Bytes flood;
  const Bytes repeated[] = {
      {TELNET_IAC, TELNET_WILL, TELNET_OPTION_COM_PORT},  // agreed: DO once
      {TELNET_IAC, TELNET_DO, TELNET_OPTION_COM_PORT},    // on already: nothing
      {TELNET_IAC, TELNET_DO, TELNET_OPTION_BINARY},      // on already: nothing
      {TELNET_IAC, TELNET_DO, 1},                         // not supported: WONT once
      {TELNET_IAC, TELNET_WILL, 3},                       // not supported: DONT once
      {TELNET_IAC, TELNET_WONT, 5},                       // off already: nothing
  };
  for (int i = 0; i < 20000; ++i) {
    for (const Bytes& b : repeated) flood.insert(flood.end(), b.begin(), b.end());
  }
  flood.push_back(0x55);
  server.Send(flood);
  EXPECT_EQ(ReadBytes(*device, 1), Bytes{0x55});
  // What the answers would be, had they gone out: give them time to arrive.
  WriteAll(*device, {0x66});
  const Record record = server.WaitFor([](const Record& r) { return !r.data.empty(); });
  const std::vector<std::string> answers(record.negotiations.begin() + static_cast<std::ptrdiff_t>(nBefore),
                                         record.negotiations.end());
  EXPECT_EQ(answers, (std::vector<std::string>{"DO 44", "WONT 1", "DONT 3"}));
  EXPECT_TRUE(device->SetsLineSpeed());
}

TEST(NetSerialDevice, ThePeerClosingMidReadIsALostLine) {
  CServer server(Answer::Accept);
  ASSERT_TRUE(server.Listening());
  const auto device = CreateNetSerialDevice();
  ASSERT_TRUE(device->Open(Address("rfc2217", server)).Ok());
  server.Send({0x10, 0x20});
  server.CloseConnection();
  // What came before the end is still read, then the line is lost.
  EXPECT_EQ(ReadBytes(*device, 2), (Bytes{0x10, 0x20}));
  CWakeEvent release;
  EXPECT_EQ(device->WaitReadable(release), SerialWait::HungUp);
  EXPECT_EQ(device->LastWaitStatus().nError, SerialError::HungUp);
  EXPECT_NE(device->LastWaitStatus().nSystemCode, 0);
  std::uint8_t byte = 0;
  int nDone = 0;
  EXPECT_EQ(device->Read(&byte, 1, nDone).nError, SerialError::HungUp);
}

TEST(NetSerialDevice, TheReleaseEventEndsAWaitAtOnce) {
  CServer server(Answer::Accept);
  ASSERT_TRUE(server.Listening());
  const auto device = CreateNetSerialDevice();
  ASSERT_TRUE(device->Open(Address("rfc2217", server)).Ok());
  CWakeEvent release;
  release.Set();
  EXPECT_EQ(device->WaitReadable(release), SerialWait::Released);
}

TEST(NetSerialDevice, AServerThatStopsReadingHoldsTheWriterUntilReleased) {
  CNetSocket listener;
  ASSERT_TRUE(listener.Listen("127.0.0.1", 0, 1).Ok());
  const auto device = CreateNetSerialDevice();
  ASSERT_TRUE(device->Open("tcp://127.0.0.1:" + std::to_string(listener.LocalPort())).Ok());
  CNetSocket peer;  // takes the connection, never reads
  CWakeEvent never;
  NetReady ready;
  int nCode = 0;
  ASSERT_EQ(listener.Wait(never, true, false, ready, 5000, nCode), SerialWait::Ready);
  ASSERT_TRUE(listener.Accept(peer).Ok());
  // Until the socket and the device's buffer are full.
  const std::vector<std::uint8_t> block(65536, 0x55);
  SerialStatus status;
  for (int i = 0; i < 1000; ++i) {
    int nDone = 0;
    status = device->Write(block.data(), static_cast<int>(block.size()), nDone);
    if (status.nError == SerialError::WouldBlock) break;
    ASSERT_TRUE(status.Ok());
  }
  ASSERT_EQ(status.nError, SerialError::WouldBlock);
  CWakeEvent release;
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    release.Set();
  });
  EXPECT_EQ(device->WaitWritable(release), SerialWait::Released);
  releaser.join();
}

TEST(NetSerialDevice, FailuresToConnectAreUnreachableWithTheSystemsText) {
  // A port where nobody listens: a listener opened and closed again.
  int nFreePort = 0;
  {
    CNetSocket probe;
    ASSERT_TRUE(probe.Listen("127.0.0.1", 0, 1).Ok());
    nFreePort = probe.LocalPort();
  }
  struct Case {
    std::string address;
    SerialError error;
  };
  const Case cases[] = {
      {"rfc2217://127.0.0.1:" + std::to_string(nFreePort), SerialError::Unreachable},
      {"tcp://name.invalid:4001", SerialError::Unreachable},
      // Never handed to the resolver.
      {"rfc2217://bad_host:4001", SerialError::NotFound},
      {"tcp://127.0.0.1:0", SerialError::NotFound},
  };
  for (const Case& c : cases) {
    const auto device = CreateNetSerialDevice();
    const SerialStatus status = device->Open(c.address);
    EXPECT_EQ(status.nError, c.error) << c.address;
    EXPECT_NE(status.nSystemCode, 0) << c.address;
    EXPECT_FALSE(SystemErrorText(status.nSystemCode).empty()) << c.address;
    EXPECT_FALSE(device->IsOpen()) << c.address;
  }
}

TEST(NetSerialDevice, AServerThatNeverTakesTheConnectionTimesOut) {
  // A listener that accepts nothing, its backlog filled: further
  // connections wait for ever, unanswered.
  CNetSocket listener;
  ASSERT_TRUE(listener.Listen("127.0.0.1", 0, 0).Ok());
  const std::string host = "127.0.0.1";
  std::vector<std::unique_ptr<CNetSocket>> fillers;
  bool bFull = false;
  for (int i = 0; i < 16 && !bFull; ++i) {
    fillers.push_back(std::make_unique<CNetSocket>());
    bFull = fillers.back()->Connect(host, listener.LocalPort(), 200).nError == SerialError::Unreachable;
  }
  if (!bFull) GTEST_SKIP() << "this system takes every connection into the backlog";
  NetDeviceOptions options;
  options.nConnectTimeoutMs = 300;
  const auto device = CreateNetSerialDevice(options);
  const std::string address = "rfc2217://" + host + ":" + std::to_string(listener.LocalPort());
  const SerialStatus status = device->Open(address);
  EXPECT_EQ(status.nError, SerialError::Unreachable);
  EXPECT_FALSE(SystemErrorText(status.nSystemCode).empty());
  // The link's quick retries of the same address get the same answer.
  const SerialStatus again = device->Open(address);
  EXPECT_EQ(again.nError, status.nError);
  EXPECT_EQ(again.nSystemCode, status.nSystemCode);
}

TEST(PortDevice, OpensNetworkAddressesOverTheNetworkAndPathsAsBefore) {
  // The system's device, standing for a serial port: it only counts opens.
  struct Counting : ISerialDevice {
    int nOpens = 0;
    bool bOpen = false;
    SerialStatus Open(const std::string&) override {
      ++nOpens;
      bOpen = true;
      return {};
    }
    void Close() override { bOpen = false; }
    bool IsOpen() const override { return bOpen; }
    SerialStatus SetTimeouts(const SerialTimeouts&) override { return {}; }
    SerialStatus SetEventMask(std::uint32_t) override { return {}; }
    SerialStatus GetLine(SerialLine&) override { return {}; }
    SerialStatus SetLine(const SerialLine&) override { return {}; }
    void Purge(bool, bool) override {}
    SerialStatus SetRts(bool) override { return {}; }
    SerialStatus Write(const std::uint8_t*, int, int& nDone) override { return nDone = 0, SerialStatus{}; }
    SerialStatus Read(std::uint8_t*, int, int& nDone) override { return nDone = 0, SerialStatus{}; }
    SerialStatus InQueue(int& nWaiting) override { return nWaiting = 0, SerialStatus{}; }
    SerialWait WaitReadable(const CWakeEvent&) override { return SerialWait::Ready; }
    SerialWait WaitWritable(const CWakeEvent&) override { return SerialWait::Ready; }
  };
  auto pCounting = std::make_unique<Counting>();
  Counting& counting = *pCounting;
  const auto device = CreatePortDevice(std::move(pCounting));
  CServer server(Answer::Raw);
  ASSERT_TRUE(server.Listening());
  ASSERT_TRUE(device->Open(Address("tcp", server)).Ok());
  EXPECT_EQ(counting.nOpens, 0);
  EXPECT_EQ(server.WaitFor([](const Record& r) { return r.nConnections == 1; }).nConnections, 1);
  ASSERT_TRUE(device->Open("/dev/ttyS0").Ok());
  EXPECT_EQ(counting.nOpens, 1);
  // Anything with a scheme is judged as an address, never opened as a file.
  EXPECT_EQ(device->Open("ftp://127.0.0.1:21").nError, SerialError::NotFound);
  EXPECT_EQ(counting.nOpens, 1);
}

TEST(NetAddress, AcceptsTheThreeKindsOfHostAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool bValid;
    const char* formatted;  // when valid
  };
  const Case cases[] = {
      {"rfc2217://10.1.2.3:4001", true, "rfc2217://10.1.2.3:4001"},
      {"tcp://127.0.0.1:1", true, "tcp://127.0.0.1:1"},
      {"RFC2217://Server-3.Factory.example:65535", true, "rfc2217://server-3.factory.example:65535"},
      {"rfc2217://[::1]:4001", true, "rfc2217://[::1]:4001"},
      {"tcp://[fe80::1:2]:23", true, "tcp://[fe80::1:2]:23"},
      {"tcp://[::ffff:127.0.0.1]:23", true, "tcp://[::ffff:127.0.0.1]:23"},
      {"tcp://localhost:23", true, "tcp://localhost:23"},
      {"telnet://10.1.2.3:23", false, ""},  // unknown scheme
      {"rfc2217://10.1.2.3", false, ""},    // no port
      {"rfc2217://10.1.2.3:", false, ""},
      {"rfc2217://10.1.2.3:0", false, ""},
      {"rfc2217://10.1.2.3:65536", false, ""},
      {"rfc2217://10.1.2.3:040", false, ""},  // leading zero
      {"rfc2217://10.1.2.3:+40", false, ""},
      {"rfc2217://10.1.2.3:4001/", false, ""},
      {"rfc2217://256.1.2.3:4001", false, ""},
      {"rfc2217://10.1.2:4001", false, ""},
      {"rfc2217://010.1.2.3:4001", false, ""},
      {"rfc2217://:4001", false, ""},
      {"rfc2217://::1:4001", false, ""},  // IPv6 without brackets
      {"rfc2217://[::1:4001", false, ""},
      {"rfc2217://[1::2::3]:4001", false, ""},
      {"rfc2217://[12345::1]:4001", false, ""},
      {"rfc2217://[::1]4001", false, ""},
      {"rfc2217://host_name:4001", false, ""},
      {"rfc2217://-host:4001", false, ""},
      {"rfc2217://host..example:4001", false, ""},
      {"rfc2217://user@host:4001", false, ""},
      {"rfc2217://host;rm -rf:4001", false, ""},
      {"rfc2217://ho\nst:4001", false, ""},
      {"/dev/ttyUSB0", false, ""},
  };
  for (const Case& c : cases) {
    NetAddress address;
    std::string why;
    EXPECT_EQ(ParseNetAddress(c.text, address, why), c.bValid) << c.text << ": " << why;
    if (c.bValid) {
      EXPECT_EQ(FormatNetAddress(address), c.formatted);
    } else {
      EXPECT_NE(why.find("rfc2217://HOST:PORT"), std::string::npos) << c.text;
      EXPECT_EQ(why.find('\n'), std::string::npos) << "a control character quoted as it is: " << c.text;
    }
  }
  EXPECT_TRUE(LooksLikeNetAddress("ftp://x"));
  EXPECT_FALSE(LooksLikeNetAddress("/dev/ttyUSB0"));
  EXPECT_FALSE(LooksLikeNetAddress("\\\\.\\COM3"));
}

}  // namespace
