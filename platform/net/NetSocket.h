// One TCP socket as a network port needs it: a connection made within a time
// limit, non-blocking transfers, and a wait that the release event ends. The
// system's halves are NetSocketPosix.cpp (poll) and NetSocketWin32.cpp
// (Winsock, WSAEventSelect). A small loopback listener serves the tests and
// the emulator's server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/serial/SerialDevice.h"
#include "platform/system/WakeEvent.h"

// What a wait found.
struct NetReady {
  bool bReadable = false;  // bytes, or the end of the stream, can be received
  bool bWritable = false;
};

class CNetSocket {
 public:
  CNetSocket();
  ~CNetSocket();
  CNetSocket(const CNetSocket&) = delete;
  CNetSocket& operator=(const CNetSocket&) = delete;

  // Resolves host and connects to the first of its addresses that answers,
  // all within nTimeoutMs; Nagle's delay is switched off (a loader answers
  // one frame at a time). Refused, unreachable, timed out and unknown names
  // give Unreachable with the system's (or the resolver's) code.
  SerialStatus Connect(const std::string& host, int nPort, int nTimeoutMs);
  // Listens on the loopback address (127.0.0.1, or ::1 for bIpv6) at nPort,
  // 0 for any free port; LocalPort tells which.
  SerialStatus Listen(bool bIpv6, int nPort, int nBacklog);
  int LocalPort() const;
  // Takes one waiting connection; WouldBlock when none waits.
  SerialStatus Accept(CNetSocket& connection);

  void Close();
  bool IsOpen() const;

  // Non-blocking: WouldBlock when nothing can move now. A connection that
  // the peer closed or reset gives HungUp (Receive: at the end of the stream).
  SerialStatus Send(const std::uint8_t* pData, std::size_t n, std::size_t& nDone);
  SerialStatus Receive(std::uint8_t* pData, std::size_t n, std::size_t& nDone);

  // Blocks until the socket can be read (bRead) or written (bWrite), the
  // release event is set (it wins), or nTimeoutMs passed (negative: no
  // limit; a time-out gives Ready with nothing in ready). Failed, with the
  // system's code in nSystemCode, when the wait itself fails.
  SerialWait Wait(const CWakeEvent& release, bool bRead, bool bWrite, NetReady& ready, int nTimeoutMs,
                  int& nSystemCode);

 private:
  std::intptr_t m_socket;                  // a descriptor, or a SOCKET on Windows
  [[maybe_unused]] std::intptr_t m_event;  // Windows only: the event the socket's network events set
};

// The system's code for a connection the peer ended without an error of
// its own (end of stream): said as "connection reset".
int NetClosedByPeerCode();
