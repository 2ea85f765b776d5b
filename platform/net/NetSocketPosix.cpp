// TCP sockets on POSIX: non-blocking descriptors, poll() for every wait.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/net/NetSocket.h"

namespace {

using Clock = std::chrono::steady_clock;

int Fd(std::intptr_t socket) { return static_cast<int>(socket); }

// A failure of the connection: refused, no route or timed out is a server
// out of reach; the rest goes through the one mapping of the system's codes.
SerialStatus ConnectStatus(int nError) {
  SerialStatus status = StatusFromSystemError(nError);
  if (nError == ECONNREFUSED || nError == ENETUNREACH || nError == EHOSTUNREACH || nError == ETIMEDOUT ||
      nError == EADDRNOTAVAIL || nError == ENETDOWN || nError == EHOSTDOWN) {
    status.nError = SerialError::Unreachable;
  }
  return status;
}

// The resolver's codes are negative on this system, apart from its own
// numbers: SystemErrorText gives the resolver's text for them.
SerialStatus ResolveStatus(int nCode) {
  if (nCode == EAI_SYSTEM) return ConnectStatus(errno);
  SerialStatus status;
  status.nError = SerialError::Unreachable;
  status.nSystemCode = nCode;
  return status;
}

int PollRetrying(pollfd* pFds, nfds_t nFds, int nTimeoutMs) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(nTimeoutMs);
  for (;;) {
    const int r = poll(pFds, nFds, nTimeoutMs);
    if (r >= 0 || errno != EINTR) return r;
    if (nTimeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      nTimeoutMs = left > 0 ? static_cast<int>(left) : 0;
    }
  }
}

int MsLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// One address: a non-blocking connect, waited for until end.
SerialStatus ConnectOne(const addrinfo& info, Clock::time_point end, int& fdOut) {
  const int fd = socket(info.ai_family, info.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, info.ai_protocol);
  if (fd < 0) return ConnectStatus(errno);
  if (connect(fd, info.ai_addr, info.ai_addrlen) != 0 && errno != EINPROGRESS) {
    const int nError = errno;
    close(fd);
    return ConnectStatus(nError);
  }
  pollfd pfd = {fd, POLLOUT, 0};
  const int r = PollRetrying(&pfd, 1, MsLeft(end));
  int nError = r < 0 ? errno : (r == 0 ? ETIMEDOUT : 0);
  if (nError == 0) {
    socklen_t nLength = sizeof nError;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &nError, &nLength) != 0) nError = errno;
  }
  if (nError != 0) {
    close(fd);
    return ConnectStatus(nError);
  }
  const int nOn = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof nOn);
  fdOut = fd;
  return {};
}

}  // namespace

CNetSocket::CNetSocket() : m_socket(-1), m_event(-1) {}

CNetSocket::~CNetSocket() { Close(); }

SerialStatus CNetSocket::Connect(const std::string& host, int nPort, int nTimeoutMs) {
  Close();
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(nTimeoutMs);
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* pList = nullptr;
  const std::string service = std::to_string(nPort);
  if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &pList); rc != 0) return ResolveStatus(rc);
  SerialStatus status = ConnectStatus(ETIMEDOUT);
  for (const addrinfo* p = pList; p != nullptr; p = p->ai_next) {
    int fd = -1;
    status = ConnectOne(*p, end, fd);
    if (status.Ok()) {
      m_socket = fd;
      break;
    }
    if (MsLeft(end) == 0) break;
  }
  freeaddrinfo(pList);
  return status;
}

SerialStatus CNetSocket::Listen(bool bIpv6, int nPort, int nBacklog) {
  Close();
  const int fd = socket(bIpv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return StatusFromSystemError(errno);
  const int nOn = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof nOn);
  int rc = 0;
  if (bIpv6) {
    sockaddr_in6 addr = {};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_loopback;
    addr.sin6_port = htons(static_cast<std::uint16_t>(nPort));
    rc = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } else {
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(nPort));
    rc = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  }
  if (rc != 0 || listen(fd, nBacklog) != 0) {
    const int nError = errno;
    close(fd);
    return StatusFromSystemError(nError);
  }
  m_socket = fd;
  return {};
}

int CNetSocket::LocalPort() const {
  sockaddr_storage addr = {};
  socklen_t nLength = sizeof addr;
  if (getsockname(Fd(m_socket), reinterpret_cast<sockaddr*>(&addr), &nLength) != 0) return 0;
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_port);
  return ntohs(reinterpret_cast<const sockaddr_in*>(&addr)->sin_port);
}

SerialStatus CNetSocket::Accept(CNetSocket& connection) {
  const int fd = accept4(Fd(m_socket), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return StatusFromSystemError(errno == EAGAIN ? EWOULDBLOCK : errno);
  const int nOn = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof nOn);
  connection.Close();
  connection.m_socket = fd;
  return {};
}

void CNetSocket::Close() {
  if (m_socket >= 0) close(Fd(m_socket));
  m_socket = -1;
}

bool CNetSocket::IsOpen() const { return m_socket >= 0; }

SerialStatus CNetSocket::Send(const std::uint8_t* pData, std::size_t n, std::size_t& nDone) {
  nDone = 0;
  // MSG_NOSIGNAL: a closed peer is an error to report, not SIGPIPE.
  const ssize_t r = send(Fd(m_socket), pData, n, MSG_NOSIGNAL);
  if (r < 0) return StatusFromSystemError(errno == EAGAIN || errno == EINTR ? EWOULDBLOCK : errno);
  nDone = static_cast<std::size_t>(r);
  return {};
}

SerialStatus CNetSocket::Receive(std::uint8_t* pData, std::size_t n, std::size_t& nDone) {
  nDone = 0;
  const ssize_t r = recv(Fd(m_socket), pData, n, 0);
  if (r < 0) return StatusFromSystemError(errno == EAGAIN || errno == EINTR ? EWOULDBLOCK : errno);
  if (r == 0 && n > 0) {
    SerialStatus status = StatusFromSystemError(NetClosedByPeerCode());
    status.nError = SerialError::HungUp;
    return status;
  }
  nDone = static_cast<std::size_t>(r);
  return {};
}

SerialWait CNetSocket::Wait(const CWakeEvent& release, bool bRead, bool bWrite, NetReady& ready, int nTimeoutMs,
                            int& nSystemCode) {
  ready = {};
  nSystemCode = 0;
  const short nEvents = static_cast<short>((bRead ? POLLIN : 0) | (bWrite ? POLLOUT : 0));
  pollfd fds[2] = {{release.Handle(), POLLIN, 0}, {Fd(m_socket), nEvents, 0}};
  const int r = PollRetrying(fds, 2, nTimeoutMs);
  if (r < 0) {
    nSystemCode = errno;
    return SerialWait::Failed;
  }
  if (fds[0].revents != 0) return SerialWait::Released;
  if ((fds[1].revents & POLLNVAL) != 0) {
    nSystemCode = EBADF;
    return SerialWait::Failed;
  }
  // An error or hang-up is found out by the transfer that follows, which
  // tells which one it was and takes what arrived before it.
  const bool bTrouble = (fds[1].revents & (POLLERR | POLLHUP)) != 0;
  ready.bReadable = bRead && ((fds[1].revents & POLLIN) != 0 || bTrouble);
  ready.bWritable = bWrite && ((fds[1].revents & POLLOUT) != 0 || bTrouble);
  return SerialWait::Ready;
}

int NetClosedByPeerCode() { return ECONNRESET; }
