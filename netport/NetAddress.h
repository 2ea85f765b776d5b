// The address of a network port, as a port row names it:
//   rfc2217://HOST:PORT  a serial device server speaking RFC 2217, which sets
//                        the real port's line, RTS and DTR and purges it
//   tcp://HOST:PORT      raw TCP: bytes only, the line as the server is set
// HOST is an IPv4 address, an IPv6 address in brackets ([::1]) or a host
// name; PORT is 1 to 65535. The text is checked strictly: anything else is
// refused with the reason, never passed to the resolver.
#pragma once

#include <string>
#include <string_view>

enum class NetScheme { Rfc2217, Tcp };

struct NetAddress {
  NetScheme scheme = NetScheme::Tcp;
  std::string host;  // without the brackets of an IPv6 address
  int nPort = 0;
};

// Whether text is meant as a network address (it has a "scheme://"), so
// that it is judged by ParseNetAddress and never opened as a device path.
bool LooksLikeNetAddress(std::string_view text);

// Parses text; on failure gives false and, in why, a sentence saying what
// is wrong with it.
bool ParseNetAddress(std::string_view text, NetAddress& address, std::string& why);

// The address in its written form, the scheme in lower case: the port
// table's identity for it and the text the user sees.
std::string FormatNetAddress(const NetAddress& address);

// What a network address must look like, for messages.
inline constexpr const char* NET_ADDRESS_FORMS = "rfc2217://HOST:PORT or tcp://HOST:PORT";
