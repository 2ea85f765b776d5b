#include "netport/NetAddress.h"

#include <algorithm>
#include <cctype>

#include "ascii/VisibleText.h"

namespace {

constexpr std::string_view SEPARATOR = "://";
constexpr std::size_t HOST_NAME_MAX_LENGTH = 253;
constexpr std::size_t LABEL_MAX_LENGTH = 63;
constexpr std::size_t IPV6_MAX_LENGTH = 45;  // "ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255"

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return lower;
}

// Four decimal parts of 0 to 255, without leading zeros (which some
// resolvers read as octal).
bool IsIpv4(std::string_view text) {
  int nParts = 0;
  while (true) {
    const std::size_t dot = std::min(text.find('.'), text.size());
    const std::string_view part = text.substr(0, dot);
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), IsDigit)) return false;
    if (part.size() > 1 && part[0] == '0') return false;
    if (std::stoi(std::string(part)) > 255) return false;
    ++nParts;
    if (dot == text.size()) break;
    text.remove_prefix(dot + 1);
  }
  return nParts == 4;
}

// Hexadecimal groups and colons, at most one "::", an IPv4 tail allowed;
// the resolver judges the rest. No zone index: loopback needs none.
bool IsIpv6(std::string_view text) {
  if (text.size() < 2 || text.size() > IPV6_MAX_LENGTH) return false;
  const std::size_t lastColon = text.rfind(':');
  if (lastColon == std::string_view::npos) return false;
  std::string_view groups = text;
  if (text.find('.') != std::string_view::npos) {
    if (!IsIpv4(text.substr(lastColon + 1))) return false;
    groups = text.substr(0, lastColon + 1);
  }
  if (!std::all_of(groups.begin(), groups.end(), [](char c) { return IsHexDigit(c) || c == ':'; })) return false;
  const std::size_t doubleColon = groups.find("::");
  if (doubleColon != std::string_view::npos && groups.find("::", doubleColon + 1) != std::string_view::npos) {
    return false;
  }
  if (groups.find(":::") != std::string_view::npos) return false;
  // No group longer than four digits.
  std::size_t nRun = 0;
  for (char c : groups) {
    nRun = c == ':' ? 0 : nRun + 1;
    if (nRun > 4) return false;
  }
  return true;
}

// Letters, digits and hyphens in dot-separated labels of 1 to 63
// characters, no label starting or ending with a hyphen.
bool IsHostName(std::string_view text) {
  if (text.empty() || text.size() > HOST_NAME_MAX_LENGTH) return false;
  while (true) {
    const std::size_t dot = std::min(text.find('.'), text.size());
    const std::string_view label = text.substr(0, dot);
    if (label.empty() || label.size() > LABEL_MAX_LENGTH) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    if (!std::all_of(label.begin(), label.end(), [](char c) { return IsLetter(c) || IsDigit(c) || c == '-'; })) {
      return false;
    }
    if (dot == text.size()) return true;
    text.remove_prefix(dot + 1);
  }
}

bool ParsePortNumber(std::string_view text, int& nPort) {
  if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), IsDigit)) return false;
  if (text[0] == '0') return false;
  nPort = std::stoi(std::string(text));
  return nPort >= 1 && nPort <= 65535;
}

// The text as a message may quote it: a control character from a file must
// not act on the terminal that shows the message.
std::string Quoted(std::string_view text) {
  constexpr std::size_t QUOTE_MAX = 80;
  return "\"" + VisibleText(text.substr(0, QUOTE_MAX)) + (text.size() > QUOTE_MAX ? "...\"" : "\"");
}

}  // namespace

bool LooksLikeNetAddress(std::string_view text) {
  const std::size_t separator = text.find(SEPARATOR);
  if (separator == std::string_view::npos || separator == 0) return false;
  const std::string_view scheme = text.substr(0, separator);
  return std::all_of(scheme.begin(), scheme.end(), [](char c) { return IsLetter(c) || IsDigit(c); });
}

bool ParseNetAddress(std::string_view text, NetAddress& address, std::string& why) {
  const std::string quoted = Quoted(text);
  const std::size_t separator = text.find(SEPARATOR);
  if (separator == std::string_view::npos) {
    why = quoted + " is not a network address: write " + NET_ADDRESS_FORMS + ".";
    return false;
  }
  const std::string scheme = Lower(text.substr(0, separator));
  NetAddress parsed;
  if (scheme == "rfc2217") {
    parsed.scheme = NetScheme::Rfc2217;
  } else if (scheme == "tcp") {
    parsed.scheme = NetScheme::Tcp;
  } else {
    why = quoted + " has an unknown kind of address; write " + NET_ADDRESS_FORMS + ".";
    return false;
  }
  std::string_view rest = text.substr(separator + SEPARATOR.size());
  std::string_view host;
  std::string_view port;
  bool bHostOk = false;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close != std::string_view::npos) {
      host = rest.substr(1, close - 1);
      bHostOk = IsIpv6(host);
      rest.remove_prefix(close + 1);
      if (!rest.empty() && rest.front() == ':') port = rest.substr(1);
      if (rest.empty() || rest.front() != ':') bHostOk = false;
    }
  } else {
    const std::size_t colon = rest.rfind(':');
    if (colon != std::string_view::npos) {
      host = rest.substr(0, colon);
      port = rest.substr(colon + 1);
      const bool bNumeric =
          !host.empty() && std::all_of(host.begin(), host.end(), [](char c) { return IsDigit(c) || c == '.'; });
      bHostOk = bNumeric ? IsIpv4(host) : IsHostName(host);
    }
  }
  if (!bHostOk) {
    why = quoted + " does not name a host: write " + NET_ADDRESS_FORMS +
          ", HOST an IPv4 address, an IPv6 address in brackets or a host name.";
    return false;
  }
  if (!ParsePortNumber(port, parsed.nPort)) {
    why = quoted + " does not end in a TCP port from 1 to 65535: write " + NET_ADDRESS_FORMS + ".";
    return false;
  }
  parsed.host = Lower(host);
  address = parsed;
  return true;
}

std::string FormatNetAddress(const NetAddress& address) {
  const bool bIpv6 = address.host.find(':') != std::string::npos;
  const std::string host = bIpv6 ? "[" + address.host + "]" : address.host;
  return std::string(address.scheme == NetScheme::Rfc2217 ? "rfc2217" : "tcp") + "://" + host + ":" +
         std::to_string(address.nPort);
}
