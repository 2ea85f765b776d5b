// Any bytes from a network port's peer, and any address text: no crash, no
// read or write outside the buffers; decoding gives the same whatever the
// split; a subnegotiation never outgrows its limit; a negotiation is
// answered only for a change of state or once refused; an address that parses
// writes out as text that parses to the same address.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "netport/NetAddress.h"
#include "netport/TelnetComPort.h"

namespace {

struct Sink : ITelnetEvents {
  std::string record;
  // Both ends' negotiation state: an answer only for a change of state,
  // or the one refusal a connection of each option and side.
  CTelnetOptions options;
  std::array<int, 512> aRefusals{};
  Sink() {
    options.Support(TELNET_OPTION_BINARY, TelnetSide::Us);
    options.Support(TELNET_OPTION_COM_PORT, TelnetSide::Him);
    TelnetMessage message;
    options.Request(TELNET_OPTION_COM_PORT, TelnetSide::Us, message);
  }
  void OnNegotiation(std::uint8_t nCommand, std::uint8_t nOption) override {
    if (nCommand < TELNET_WILL) std::abort();
    record += "N" + std::to_string(nCommand) + "," + std::to_string(nOption) + ";";
    const CTelnetOptions::Outcome outcome = options.Receive(nCommand, nOption);
    const bool bUs = nCommand == TELNET_DO || nCommand == TELNET_DONT;
    if (outcome.bAnswer && !outcome.bChanged && ++aRefusals[(bUs ? 0 : 256) + nOption] > 1) std::abort();
    const bool bAsks = nCommand == TELNET_DO || nCommand == TELNET_WILL;
    if (outcome.bChanged && options.IsOn(nOption, bUs ? TelnetSide::Us : TelnetSide::Him) != bAsks) std::abort();
  }
  void OnSubnegotiation(std::uint8_t nOption, const std::uint8_t* p, std::size_t n) override {
    if (n > TELNET_SUBNEGOTIATION_MAX) std::abort();
    record += "S" + std::to_string(nOption) + ":" + std::string(reinterpret_cast<const char*>(p), n) + ";";
    ComPortReceived received;
    if (nOption == TELNET_OPTION_COM_PORT && ParseComPort(p, n, received) && received.nValueBytes + 1 != n)
      std::abort();
  }
};

std::string Decode(const std::uint8_t* data, std::size_t size, std::size_t split) {
  CTelnetDecoder decoder;
  Sink sink;
  std::vector<std::uint8_t> out(size);
  const std::size_t nFirst = decoder.Feed(data, split, out.data(), sink);
  const std::size_t nSecond = decoder.Feed(data + split, size - split, out.data() + nFirst, sink);
  if (nFirst + nSecond > size) std::abort();
  return sink.record + "|" + std::string(reinterpret_cast<const char*>(out.data()), nFirst + nSecond);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t split = size == 0 ? 0 : data[0] % (size + 1);
  if (Decode(data, size, split) != Decode(data, size, size)) std::abort();

  // Escaped, the bytes decode to themselves.
  std::vector<std::uint8_t> wire(TelnetEscapedMax(size));
  std::size_t nWire = 0;
  if (TelnetEscape(data, size, wire.data(), wire.size(), nWire) != size) std::abort();
  if (Decode(wire.data(), nWire, nWire) != "|" + std::string(reinterpret_cast<const char*>(data), size)) std::abort();

  NetAddress address;
  std::string why;
  if (ParseNetAddress(std::string(reinterpret_cast<const char*>(data), size), address, why)) {
    NetAddress again;
    if (!ParseNetAddress(FormatNetAddress(address), again, why) ||
        FormatNetAddress(again) != FormatNetAddress(address)) {
      std::abort();
    }
    if (address.nPort < 1 || address.nPort > 65535 || address.host.empty()) std::abort();
  } else if (why.find('\n') != std::string::npos) {
    std::abort();
  }
  return 0;
}
