// A serial port reached over the network, behind the serial-device seam:
// "rfc2217://HOST:PORT" speaks Telnet with the com port control option, so
// that SetLine, SetRts and Purge reach the server's real port;
// "tcp://HOST:PORT" carries bytes only and takes the line as the server is
// set (SetLine, SetRts succeed without doing anything). The socket calls
// are NetSocketPosix.cpp and NetSocketWin32.cpp.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/serial/SerialDevice.h"

inline constexpr int NET_CONNECT_TIMEOUT_MS = 5000;   // for the server to take the connection
inline constexpr int NET_NEGOTIATION_WAIT_MS = 2000;  // for an RFC 2217 server to answer the offer
inline constexpr int NET_CONTROL_WAIT_MS = 2000;      // for a line setting to leave when the server reads slowly

struct NetDeviceOptions {
  int nConnectTimeoutMs = NET_CONNECT_TIMEOUT_MS;
  int nNegotiationWaitMs = NET_NEGOTIATION_WAIT_MS;
  // Told once a run per address, in one line, that a server refused the com
  // port control option; null: the process's network notice (below).
  std::function<void(const std::string& line)> notice;
};

std::unique_ptr<ISerialDevice> CreateNetSerialDevice(NetDeviceOptions options = {});

// Where network ports tell what a user should know (stderr, say), and the
// telling itself: each line once a run.
void SetNetPortNotice(std::function<void(const std::string& line)> notice);
void TellNetPortNotice(const std::string& line);
