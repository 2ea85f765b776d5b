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
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/net/NetSocket.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int NUMERIC_ONLY = AI_NUMERICHOST | AI_PASSIVE;  // a listener's address: never asked of a name server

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
  // EAI_SYSTEM means that the reason is in errno, so this has to run straight after Resolve,
  // before another call can change errno.
  if (nCode == EAI_SYSTEM) return ConnectStatus(errno);
  SerialStatus status;
  status.nError = SerialError::Unreachable;
  status.nSystemCode = nCode;
  return status;
}

// A poll that a signal does not cut short: after EINTR it goes on with the time that is left, so
// repeated signals cannot stretch the limit. With a negative timeout there is no limit and end is
// not used.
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

// The addresses of host for a stream socket at nPort; the resolver's code.
int Resolve(const std::string& host, int nPort, int nFlags, addrinfo*& pList) {
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port is passed as digits, so no service name is looked up.
  hints.ai_flags = AI_NUMERICSERV | nFlags;
  return getaddrinfo(host.c_str(), std::to_string(nPort).c_str(), &hints, &pList);
}

// One address: a non-blocking connect, waited for nMs at most.
SerialStatus ConnectOne(const addrinfo& info, int nMs, int& fdOut) {
  const int fd = socket(info.ai_family, info.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, info.ai_protocol);
  if (fd < 0) return ConnectStatus(errno);
  // EINPROGRESS is the usual answer of a non-blocking connect: the attempt goes on and the poll
  // below waits for its end.
  if (connect(fd, info.ai_addr, info.ai_addrlen) != 0 && errno != EINPROGRESS) {
    // Saved first, since close may change errno.
    const int nError = errno;
    close(fd);
    return ConnectStatus(nError);
  }
  pollfd pfd = {fd, POLLOUT, 0};
  const int r = PollRetrying(&pfd, 1, nMs);
  int nError = r < 0 ? errno : (r == 0 ? ETIMEDOUT : 0);
  if (nError == 0) {
    socklen_t nLength = sizeof nError;
    // Writable only means that the attempt has ended. SO_ERROR tells how: 0 when connected,
    // otherwise the error, such as ECONNREFUSED.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &nError, &nLength) != 0) nError = errno;
  }
  if (nError != 0) {
    close(fd);
    return ConnectStatus(nError);
  }
  const int nOn = 1;
  // The result is not checked: without this option the connection still works, only with small
  // frames possibly delayed.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof nOn);
  fdOut = fd;
  return {};
}

}  // namespace

SerialStatus CNetSocket::Connect(const std::string& host, int nPort, int nTimeoutMs) {
  Close();
  // Taken before the lookup, so the lookup's time counts too. With a limit of 5000 ms and a lookup
  // of 1200, the first address gets 3800; if it refuses after 300, the next gets 3500.
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(nTimeoutMs);
  addrinfo* pList = nullptr;
  if (const int rc = Resolve(host, nPort, 0, pList); rc != 0) return ResolveStatus(rc);
  SerialStatus status = ConnectStatus(ETIMEDOUT);
  for (const addrinfo* p = pList; p != nullptr; p = p->ai_next) {
    int fd = -1;
    // Each failure overwrites status, so when no address answers the caller gets the error of the
    // last one tried.
    status = ConnectOne(*p, MsLeft(end), fd);
    if (status.Ok()) {
      m_socket = fd;
      break;
    }
    if (MsLeft(end) == 0) break;
  }
  freeaddrinfo(pList);
  return status;
}

SerialStatus CNetSocket::Listen(const std::string& host, int nPort, int nBacklog) {
  Close();
  addrinfo* pInfo = nullptr;
  if (const int rc = Resolve(host, nPort, NUMERIC_ONLY, pInfo); rc != 0) return ResolveStatus(rc);
  const int fd = socket(pInfo->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int nError = fd < 0 ? errno : 0;
  if (fd >= 0) {
    const int nOn = 1;
    // Lets a restarted listener bind its port while old connections on it are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof nOn);
    // errno is kept here, before freeaddrinfo and close can change it.
    if (bind(fd, pInfo->ai_addr, pInfo->ai_addrlen) != 0 || listen(fd, nBacklog) != 0) nError = errno;
  }
  freeaddrinfo(pInfo);
  if (nError != 0) {
    if (fd >= 0) close(fd);
    return StatusFromSystemError(nError);
  }
  m_socket = fd;
  return {};
}

bool CNetSocket::NameOf(bool bPeer, std::string& host, int& nPort) const {
  // Large enough for an IPv4 or an IPv6 address; nLength comes back as the size really used.
  sockaddr_storage addr = {};
  socklen_t nLength = sizeof addr;
  auto* pAddr = reinterpret_cast<sockaddr*>(&addr);
  if ((bPeer ? getpeername(Fd(m_socket), pAddr, &nLength) : getsockname(Fd(m_socket), pAddr, &nLength)) != 0) {
    return false;
  }
  char text[NI_MAXHOST] = {};
  char service[NI_MAXSERV] = {};
  if (getnameinfo(pAddr, nLength, text, sizeof text, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return false;
  }
  host = text;
  nPort = std::atoi(service);
  return true;
}

SerialStatus CNetSocket::Accept(CNetSocket& connection) {
  const int fd = accept4(Fd(m_socket), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return StatusFromSystemError(errno == EAGAIN ? EWOULDBLOCK : errno);
  const int nOn = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof nOn);
  // Only after accept4 succeeded: on failure the caller's connection stays as it was. Close
  // releases a descriptor it may still hold and resets its end-of-stream flag.
  connection.Close();
  connection.m_socket = fd;
  return {};
}

void CNetSocket::Close() {
  // May be called repeatedly, as a closed socket holds -1. Connect and Listen call it first, so an
  // object can be used again without leaking its old descriptor.
  if (m_socket >= 0) close(Fd(m_socket));
  m_socket = -1;
  m_bPeerEnded = false;
}

bool CNetSocket::IsOpen() const { return m_socket >= 0; }

std::ptrdiff_t CNetSocket::SendRaw(const std::uint8_t* pData, std::size_t n, int& nError) {
  // MSG_NOSIGNAL: a closed peer is an error to report, not SIGPIPE.
  const ssize_t r = send(Fd(m_socket), pData, n, MSG_NOSIGNAL);
  // An interrupted call moved nothing, so EINTR is reported like a full buffer and the caller
  // simply tries again. nError is set only on failure.
  if (r < 0) nError = errno == EAGAIN || errno == EINTR ? EWOULDBLOCK : errno;
  return r;
}

std::ptrdiff_t CNetSocket::ReceiveRaw(std::uint8_t* pData, std::size_t n, int& nError) {
  const ssize_t r = recv(Fd(m_socket), pData, n, 0);
  if (r < 0) nError = errno == EAGAIN || errno == EINTR ? EWOULDBLOCK : errno;
  return r;
}

SerialWait CNetSocket::Wait(const CWakeEvent& release, bool bRead, bool bWrite, NetReady& ready, int nTimeoutMs,
                            int& nSystemCode) {
  ready = {};
  nSystemCode = 0;
  const short nEvents = static_cast<short>((bRead ? POLLIN : 0) | (bWrite ? POLLOUT : 0));
  // The release event stands first, and its index is relied on below. poll ignores a negative
  // descriptor, so with a closed socket only the release event or the time limit ends the wait.
  pollfd fds[2] = {{release.Handle(), POLLIN, 0}, {Fd(m_socket), nEvents, 0}};
  const int r = PollRetrying(fds, 2, nTimeoutMs);
  if (r < 0) {
    nSystemCode = errno;
    return SerialWait::Failed;
  }
  // Looked at before the socket, so a release wins even when data arrived in the same poll.
  if (fds[0].revents != 0) return SerialWait::Released;
  if ((fds[1].revents & POLLNVAL) != 0) {
    nSystemCode = EBADF;
    return SerialWait::Failed;
  }
  // An error or hang-up is found out by the transfer that follows, which
  // tells which one it was and takes what arrived before it.
  const bool bTrouble = (fds[1].revents & (POLLERR | POLLHUP)) != 0;
  // Only a direction that was asked for is reported: after a hang-up with bRead alone, bReadable
  // is true and bWritable stays false. After a time-out revents is 0 and both are false.
  ready.bReadable = bRead && ((fds[1].revents & POLLIN) != 0 || bTrouble);
  ready.bWritable = bWrite && ((fds[1].revents & POLLOUT) != 0 || bTrouble);
  return SerialWait::Ready;
}

int NetClosedByPeerCode() { return ECONNRESET; }
