// What both systems' sockets share: the statuses of a transfer, the end of
// the stream told apart from a reset, the names of the two ends, and the
// count-down of a time limit.
#include "platform/net/NetSocket.h"

CNetSocket::~CNetSocket() { Close(); }

int CNetSocket::LocalPort() const {
  std::string host;
  int nPort = 0;
  return NameOf(false, host, nPort) ? nPort : 0;
}

std::string CNetSocket::PeerName() const {
  std::string host;
  int nPort = 0;
  return NameOf(true, host, nPort) ? host + ":" + std::to_string(nPort) : "?";
}

SerialStatus CNetSocket::Send(const std::uint8_t* pData, std::size_t n, std::size_t& nDone) {
  nDone = 0;
  int nError = 0;
  const std::ptrdiff_t r = SendRaw(pData, n, nError);
  if (r < 0) return StatusFromSystemError(nError);
  nDone = static_cast<std::size_t>(r);
  return {};
}

SerialStatus CNetSocket::Receive(std::uint8_t* pData, std::size_t n, std::size_t& nDone) {
  nDone = 0;
  int nError = 0;
  const std::ptrdiff_t r = ReceiveRaw(pData, n, nError);
  if (r < 0) return StatusFromSystemError(nError);
  // Nothing from a read that asked for something: the peer closed.
  if (r == 0 && n > 0) {
    m_bPeerEnded = true;
    SerialStatus status = StatusFromSystemError(NetClosedByPeerCode());
    status.nError = SerialError::HungUp;
    return status;
  }
  nDone = static_cast<std::size_t>(r);
  return {};
}

int CNetSocket::MsLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}
