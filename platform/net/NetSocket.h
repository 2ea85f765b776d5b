// One TCP socket as a network port needs it: a connection made within a time
// limit, non-blocking transfers, and a wait that the release event ends. The
// system's halves are NetSocketPosix.cpp (poll) and NetSocketWin32.cpp
// (Winsock, WSAEventSelect), which hold the system calls; NetSocket.cpp holds
// what both share. A listener serves the tests and the emulator's server.
#pragma once

#include <chrono>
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
  CNetSocket() = default;
  ~CNetSocket();
  CNetSocket(const CNetSocket&) = delete;
  CNetSocket& operator=(const CNetSocket&) = delete;

  // Resolves host and connects to the first of its addresses that answers,
  // all within nTimeoutMs; Nagle's delay is switched off (a loader answers
  // one frame at a time). Refused, unreachable, timed out and unknown names
  // give Unreachable with the system's (or the resolver's) code.
  SerialStatus Connect(const std::string& host, int nPort, int nTimeoutMs);
  // Listens at the numeric address host (127.0.0.1, ::1) and nPort, 0 for
  // any free port; LocalPort tells which.
  SerialStatus Listen(const std::string& host, int nPort, int nBacklog);
  int LocalPort() const;
  // Takes one waiting connection; WouldBlock when none waits.
  SerialStatus Accept(CNetSocket& connection);
  // The peer's numeric address and port, as 127.0.0.1:4001 or ::1:4001; "?"
  // when the system cannot tell.
  std::string PeerName() const;

  void Close();
  bool IsOpen() const;

  // Non-blocking: WouldBlock when nothing can move now. A connection that
  // the peer closed or reset gives HungUp (Receive: at the end of the stream).
  SerialStatus Send(const std::uint8_t* pData, std::size_t n, std::size_t& nDone);
  SerialStatus Receive(std::uint8_t* pData, std::size_t n, std::size_t& nDone);
  // True once Receive met the end of the stream: the peer closed its side in
  // order. A reset gives the same HungUp but leaves this false.
  bool PeerEnded() const { return m_bPeerEnded; }

  // Blocks until the socket can be read (bRead) or written (bWrite), the
  // release event is set (it wins), or nTimeoutMs passed (negative: no
  // limit; a time-out gives Ready with nothing in ready). Failed, with the
  // system's code in nSystemCode, when the wait itself fails.
  SerialWait Wait(const CWakeEvent& release, bool bRead, bool bWrite, NetReady& ready, int nTimeoutMs,
                  int& nSystemCode);

  // The system's socket, for a loop that waits on it beside descriptors of
  // its own (the emulator's poll).
  std::intptr_t Handle() const { return m_socket; }

 private:
  using Clock = std::chrono::steady_clock;

  // The system's halves of a transfer: the bytes moved, or -1 with the
  // system's code in nError (its would-block code when nothing can move now).
  std::ptrdiff_t SendRaw(const std::uint8_t* pData, std::size_t n, int& nError);
  std::ptrdiff_t ReceiveRaw(std::uint8_t* pData, std::size_t n, int& nError);
  // The numeric address and port of this end, or of the peer (bPeer).
  bool NameOf(bool bPeer, std::string& host, int& nPort) const;
  // Milliseconds until end, 0 once it passed.
  static int MsLeft(Clock::time_point end);

  std::intptr_t m_socket = -1;                 // a descriptor, or a SOCKET on Windows (INVALID_SOCKET is -1 here)
  [[maybe_unused]] std::intptr_t m_event = 0;  // Windows only: the event the socket's network events set
  bool m_bPeerEnded = false;
};

// The system's code for a connection the peer ended without an error of
// its own (end of stream): said as "connection reset".
int NetClosedByPeerCode();
