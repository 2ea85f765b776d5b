// TCP sockets on Windows (Winsock 2). A socket's network events set one
// event object (WSAEventSelect), so a wait to read takes the release event
// and that one in WSAWaitForMultipleEvents. Readiness itself is asked with
// select() before every wait, so an event consumed earlier is never
// needed. One thread at a time waits to read a socket; a wait to write
// only, which the network device makes only while the server is slow to
// read, looks again every WRITE_SLICE_MS within the release event's wait.
#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/net/NetSocket.h"

#include "platform/system/Win32.h"

// Winsock after the program's own names, as every system header.
#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD WRITE_SLICE_MS = 20;
constexpr int NUMERIC_ONLY = AI_NUMERICHOST | AI_PASSIVE;  // a listener's address: never asked of a name server

SOCKET Sock(std::intptr_t socket) { return static_cast<SOCKET>(socket); }
WSAEVENT Event(std::intptr_t event) { return reinterpret_cast<WSAEVENT>(event); }

// Winsock is started once, for the life of the process.
bool StartWinsock() {
  static const bool bStarted = [] {
    WSADATA data = {};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return bStarted;
}

SerialStatus ConnectStatus(int nError) {
  SerialStatus status = StatusFromSystemError(nError);
  if (nError == WSAECONNREFUSED || nError == WSAENETUNREACH || nError == WSAEHOSTUNREACH || nError == WSAETIMEDOUT ||
      nError == WSAEADDRNOTAVAIL || nError == WSAENETDOWN || nError == WSAHOST_NOT_FOUND || nError == WSANO_DATA ||
      nError == WSATRY_AGAIN || nError == WSANO_RECOVERY) {
    status.nError = SerialError::Unreachable;
  }
  return status;
}

// The addresses of host for a TCP socket at nPort; the resolver's code.
int Resolve(const std::string& host, int nPort, int nFlags, addrinfo*& pList) {
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV | nFlags;
  return getaddrinfo(host.c_str(), std::to_string(nPort).c_str(), &hints, &pList);
}

// Readiness now, without waiting.
void Poll(SOCKET s, bool bRead, bool bWrite, NetReady& ready) {
  fd_set readSet;
  fd_set writeSet;
  fd_set errorSet;
  FD_ZERO(&readSet);
  FD_ZERO(&writeSet);
  FD_ZERO(&errorSet);
  if (bRead) FD_SET(s, &readSet);
  if (bWrite) FD_SET(s, &writeSet);
  FD_SET(s, &errorSet);
  timeval now = {0, 0};
  if (select(0, &readSet, &writeSet, &errorSet, &now) == SOCKET_ERROR) return;
  // An error is found out by the transfer that follows.
  const bool bTrouble = FD_ISSET(s, &errorSet) != 0;
  ready.bReadable = bRead && (FD_ISSET(s, &readSet) != 0 || bTrouble);
  ready.bWritable = bWrite && (FD_ISSET(s, &writeSet) != 0 || bTrouble);
}

void NoDelay(SOCKET s) {
  const BOOL bOn = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&bOn), sizeof bOn);
}

SerialStatus ConnectOne(const addrinfo& info, int nMs, SOCKET& out) {
  const SOCKET s = socket(info.ai_family, info.ai_socktype, info.ai_protocol);
  if (s == INVALID_SOCKET) return ConnectStatus(WSAGetLastError());
  u_long nNonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nNonBlocking);
  if (connect(s, info.ai_addr, static_cast<int>(info.ai_addrlen)) == SOCKET_ERROR &&
      WSAGetLastError() != WSAEWOULDBLOCK) {
    const int nError = WSAGetLastError();
    closesocket(s);
    return ConnectStatus(nError);
  }
  fd_set writeSet;
  fd_set errorSet;
  FD_ZERO(&writeSet);
  FD_ZERO(&errorSet);
  FD_SET(s, &writeSet);
  FD_SET(s, &errorSet);
  timeval limit = {nMs / 1000, (nMs % 1000) * 1000};
  const int r = select(0, nullptr, &writeSet, &errorSet, &limit);
  int nError = r == SOCKET_ERROR ? WSAGetLastError() : (r == 0 ? WSAETIMEDOUT : 0);
  if (nError == 0) {
    // The socket's own error decides: Wine may name a socket that has just
    // connected in the error set too. A socket in the error set alone that
    // tells no error has failed all the same.
    int nLength = sizeof nError;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&nError), &nLength) != 0) {
      nError = WSAGetLastError();
    } else if (nError == 0 && FD_ISSET(s, &writeSet) == 0) {
      nError = WSAECONNREFUSED;
    }
  }
  if (nError != 0) {
    closesocket(s);
    return ConnectStatus(nError);
  }
  NoDelay(s);
  out = s;
  return {};
}

// Gives s an event object of its own for the network events named; on a
// failure s is closed and the system's error given.
SerialStatus SelectEvents(SOCKET s, long nEvents, WSAEVENT& event) {
  event = WSACreateEvent();
  if (event != WSA_INVALID_EVENT && WSAEventSelect(s, event, nEvents) == 0) return {};
  const int nError = WSAGetLastError();
  if (event != WSA_INVALID_EVENT) WSACloseEvent(event);
  closesocket(s);
  return StatusFromSystemError(nError);
}

}  // namespace

SerialStatus CNetSocket::Connect(const std::string& host, int nPort, int nTimeoutMs) {
  Close();
  if (!StartWinsock()) return StatusFromSystemError(WSASYSNOTREADY);
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(nTimeoutMs);
  addrinfo* pList = nullptr;
  if (const int rc = Resolve(host, nPort, 0, pList); rc != 0) return ConnectStatus(rc);
  SerialStatus status = ConnectStatus(WSAETIMEDOUT);
  SOCKET s = INVALID_SOCKET;
  for (const addrinfo* p = pList; p != nullptr; p = p->ai_next) {
    status = ConnectOne(*p, MsLeft(end), s);
    if (status.Ok() || MsLeft(end) == 0) break;
  }
  freeaddrinfo(pList);
  if (!status.Ok()) return status;
  WSAEVENT event = WSA_INVALID_EVENT;
  if (status = SelectEvents(s, FD_READ | FD_WRITE | FD_CLOSE, event); !status.Ok()) return status;
  m_socket = static_cast<std::intptr_t>(s);
  m_event = reinterpret_cast<std::intptr_t>(event);
  return {};
}

SerialStatus CNetSocket::Listen(const std::string& host, int nPort, int nBacklog) {
  Close();
  if (!StartWinsock()) return StatusFromSystemError(WSASYSNOTREADY);
  addrinfo* pInfo = nullptr;
  if (const int rc = Resolve(host, nPort, NUMERIC_ONLY, pInfo); rc != 0) return StatusFromSystemError(rc);
  const SOCKET s = socket(pInfo->ai_family, SOCK_STREAM, IPPROTO_TCP);
  int nError = s == INVALID_SOCKET ? WSAGetLastError() : 0;
  if (s != INVALID_SOCKET &&
      (bind(s, pInfo->ai_addr, static_cast<int>(pInfo->ai_addrlen)) != 0 || listen(s, nBacklog) != 0)) {
    nError = WSAGetLastError();
  }
  freeaddrinfo(pInfo);
  if (nError != 0) {
    if (s != INVALID_SOCKET) closesocket(s);
    return StatusFromSystemError(nError);
  }
  WSAEVENT event = WSA_INVALID_EVENT;
  if (const SerialStatus status = SelectEvents(s, FD_ACCEPT | FD_CLOSE, event); !status.Ok()) return status;
  m_socket = static_cast<std::intptr_t>(s);
  m_event = reinterpret_cast<std::intptr_t>(event);
  return {};
}

bool CNetSocket::NameOf(bool bPeer, std::string& host, int& nPort) const {
  sockaddr_storage addr = {};
  int nLength = sizeof addr;
  auto* pAddr = reinterpret_cast<sockaddr*>(&addr);
  const SOCKET s = Sock(m_socket);
  if ((bPeer ? getpeername(s, pAddr, &nLength) : getsockname(s, pAddr, &nLength)) != 0) return false;
  char text[NI_MAXHOST] = {};
  char service[NI_MAXSERV] = {};
  const int nFlags = NI_NUMERICHOST | NI_NUMERICSERV;
  if (getnameinfo(pAddr, nLength, text, sizeof text, service, sizeof service, nFlags) != 0) return false;
  host = text;
  nPort = std::atoi(service);
  return true;
}

SerialStatus CNetSocket::Accept(CNetSocket& connection) {
  const SOCKET s = accept(Sock(m_socket), nullptr, nullptr);
  if (s == INVALID_SOCKET) return StatusFromSystemError(WSAGetLastError());
  // The new socket inherits the listener's event selection: give it its own.
  WSAEVENT event = WSA_INVALID_EVENT;
  if (const SerialStatus status = SelectEvents(s, FD_READ | FD_WRITE | FD_CLOSE, event); !status.Ok()) return status;
  NoDelay(s);
  connection.Close();
  connection.m_socket = static_cast<std::intptr_t>(s);
  connection.m_event = reinterpret_cast<std::intptr_t>(event);
  return {};
}

void CNetSocket::Close() {
  if (Sock(m_socket) != INVALID_SOCKET) closesocket(Sock(m_socket));
  if (m_event != 0) WSACloseEvent(Event(m_event));
  m_socket = static_cast<std::intptr_t>(INVALID_SOCKET);
  m_event = 0;
  m_bPeerEnded = false;
}

bool CNetSocket::IsOpen() const { return Sock(m_socket) != INVALID_SOCKET; }

std::ptrdiff_t CNetSocket::SendRaw(const std::uint8_t* pData, std::size_t n, int& nError) {
  const int r = send(Sock(m_socket), reinterpret_cast<const char*>(pData), static_cast<int>(n), 0);
  if (r == SOCKET_ERROR) nError = WSAGetLastError();
  return r == SOCKET_ERROR ? -1 : r;
}

std::ptrdiff_t CNetSocket::ReceiveRaw(std::uint8_t* pData, std::size_t n, int& nError) {
  const int r = recv(Sock(m_socket), reinterpret_cast<char*>(pData), static_cast<int>(n), 0);
  if (r == SOCKET_ERROR) nError = WSAGetLastError();
  return r == SOCKET_ERROR ? -1 : r;
}

SerialWait CNetSocket::Wait(const CWakeEvent& release, bool bRead, bool bWrite, NetReady& ready, int nTimeoutMs,
                            int& nSystemCode) {
  ready = {};
  nSystemCode = 0;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(nTimeoutMs < 0 ? 0 : nTimeoutMs);
  const HANDLE hRelease = LongToHandle(release.Handle());
  for (;;) {
    if (WaitForSingleObject(hRelease, 0) == WAIT_OBJECT_0) return SerialWait::Released;
    if (bRead) {
      // Clears the event; what is ready now is asked right after.
      WSANETWORKEVENTS events = {};
      WSAEnumNetworkEvents(Sock(m_socket), Event(m_event), &events);
    }
    Poll(Sock(m_socket), bRead, bWrite, ready);
    if (ready.bReadable || ready.bWritable) return SerialWait::Ready;
    DWORD dwLimit = nTimeoutMs < 0 ? INFINITE : static_cast<DWORD>(MsLeft(end));
    if (nTimeoutMs >= 0 && dwLimit == 0) return SerialWait::Ready;
    if (!bRead && dwLimit > WRITE_SLICE_MS) dwLimit = WRITE_SLICE_MS;
    const HANDLE handles[2] = {hRelease, Event(m_event)};
    const DWORD r = WaitForMultipleObjects(bRead ? 2 : 1, handles, FALSE, dwLimit);
    if (r == WAIT_OBJECT_0) return SerialWait::Released;
    if (r == WAIT_FAILED) {
      nSystemCode = static_cast<int>(GetLastError());
      return SerialWait::Failed;
    }
  }
}

int NetClosedByPeerCode() { return WSAECONNRESET; }
