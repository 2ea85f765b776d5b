#include "tools/loader-sim/NetLine.h"

#include "platform/system/SystemError.h"

namespace loadersim {

namespace {

// A client that does not take the device's bytes for this long is let go.
constexpr int SEND_STALL_MS = 2000;

}  // namespace

CNetLine::CNetLine(const NetLineOptions& options, std::ostream& log)
    : m_options(options), m_log(log), m_server(options.bRefuseComPort, log) {
  m_server.Start(options.initial);
}

CNetLine::~CNetLine() { Close(); }

bool CNetLine::Listen(std::string& error) {
  ListenAddress& address = m_options.address;
  const SerialStatus status = m_listener.Listen(address.strHost, address.nPort, BACKLOG);
  if (!status.Ok()) {
    error = "cannot listen on " + ListenUrl(address) + ": " + SystemErrorText(status.nSystemCode) +
            "; choose another port, or 0 for a free one";
    return false;
  }
  address.nPort = m_listener.LocalPort();
  m_strUrl = ListenUrl(address);
  return true;
}

bool CNetLine::Idle() {
  if (m_client.IsOpen()) {
    TurnAway();
  } else {
    Accept();
  }
  return !m_client.IsOpen();
}

void CNetLine::Accept() {
  // Accept switches Nagle's delay off: the device's answers are small and wanted at once.
  if (!m_listener.Accept(m_client).Ok()) return;
  m_nRawAt = m_nRawEnd = 0;
  ++m_counts.nClients;
  m_server.Start(m_options.initial);
  m_log << "kelvora-loader-sim: client " << m_client.PeerName() << " connected" << std::endl;
}

// One client at a time: another one is told so by a closed connection.
void CNetLine::TurnAway() {
  for (CNetSocket other; m_listener.Accept(other).Ok(); other.Close()) {
    ++m_counts.nTurnedAway;
    m_log << "kelvora-loader-sim: client " << other.PeerName() << " turned away: another one is connected" << std::endl;
  }
}

void CNetLine::DropClient(const char* pszWhy) {
  if (!m_client.IsOpen()) return;
  m_client.Close();
  m_log << "kelvora-loader-sim: " << pszWhy << std::endl;
}

std::size_t CNetLine::PollFds(std::span<pollfd> fds) const {
  std::size_t n = 0;
  if (n < fds.size()) fds[n++] = {static_cast<int>(m_listener.Handle()), POLLIN, 0};
  if (m_client.IsOpen() && n < fds.size()) fds[n++] = {static_cast<int>(m_client.Handle()), POLLIN, 0};
  return n;
}

LineSettings CNetLine::Settings() const {
  if (!Rfc2217()) return m_options.initial;
  return m_server.Settings();
}

bool CNetLine::Refill() {
  std::size_t n = 0;
  const SerialStatus status = m_client.Receive(m_raw.data(), m_raw.size(), n);
  if (status.Ok() && n > 0) {
    m_nRawAt = 0;
    m_nRawEnd = n;
    return true;
  }
  if (status.nError == SerialError::WouldBlock) return true;
  DropClient(m_client.PeerEnded() ? "the client closed the connection" : "the connection broke");
  return false;
}

LineRead CNetLine::Read(std::uint8_t* pData, std::size_t nMax) {
  if (m_bDropDue) {
    m_bDropDue = false;
    m_bDropped = true;
    DropClient("closing the connection (--drop-connection-after-bytes)");
  }
  if (!m_client.IsOpen()) return {};
  const bool bTelnet = Rfc2217();
  bool bChanged = false;
  if (m_server.Pending()) {
    m_server.Apply();
    bChanged = true;
  }
  std::size_t nOut = 0;
  while (nOut < nMax) {
    if (m_nRawAt == m_nRawEnd) {
      if (!Refill()) return {nOut, false};
      if (m_nRawAt == m_nRawEnd) break;
    }
    const std::uint8_t b = m_raw[m_nRawAt++];
    if (!bTelnet) {
      pData[nOut++] = b;
    } else if (std::uint8_t data = 0; m_server.Take(b, data)) {
      pData[nOut++] = data;
    } else if (m_server.Pending()) {
      // One change of the settings per read, after the bytes sent before it.
      if (nOut > 0 || bChanged) break;
      m_server.Apply();
      bChanged = true;
    }
    if (m_options.nDropAfterBytes >= 0 && !m_bDropped &&
        m_counts.nBytesIn + static_cast<std::int64_t>(nOut) >= m_options.nDropAfterBytes) {
      m_bDropDue = true;
      break;
    }
  }
  for (std::size_t i = 0; i < nOut; ++i) m_counts.nIacIn += pData[i] == TELNET_IAC;
  m_counts.nBytesIn += static_cast<std::int64_t>(nOut);
  if (!SendReplies()) return {nOut, false};
  return {nOut, nOut > 0 || m_bDropDue || m_server.Pending() || m_nRawAt < m_nRawEnd};
}

bool CNetLine::SendReplies() {
  if (m_server.RepliesSize() == 0) return true;
  const bool bSent = SendAll(m_server.Replies(), m_server.RepliesSize());
  m_server.Sent();
  return bSent;
}

bool CNetLine::Write(const std::uint8_t* pData, std::size_t n) {
  if (!m_client.IsOpen()) return false;
  for (std::size_t i = 0; i < n; ++i) m_counts.nIacOut += pData[i] == TELNET_IAC;
  m_counts.nBytesOut += static_cast<std::int64_t>(n);
  if (!Rfc2217()) return SendAll(pData, n);
  while (n > 0) {
    std::size_t nWire = 0;
    const std::size_t nTaken = TelnetEscape(pData, n, m_escaped.data(), m_escaped.size(), nWire);
    if (!SendAll(m_escaped.data(), nWire)) return false;
    pData += nTaken;
    n -= nTaken;
  }
  return true;
}

bool CNetLine::SendAll(const std::uint8_t* p, std::size_t n) {
  while (n > 0 && m_client.IsOpen()) {
    std::size_t nSent = 0;
    const SerialStatus status = m_client.Send(p, n, nSent);
    if (status.Ok() && nSent > 0) {
      p += nSent;
      n -= nSent;
      continue;
    }
    NetReady ready;
    int nCode = 0;
    if (status.nError == SerialError::WouldBlock &&
        m_client.Wait(m_never, false, true, ready, SEND_STALL_MS, nCode) == SerialWait::Ready && ready.bWritable) {
      continue;
    }
    DropClient("the client does not take the device's bytes: connection closed");
    return false;
  }
  return n == 0;
}

void CNetLine::Close() { DropClient("connection closed"); }

}  // namespace loadersim
