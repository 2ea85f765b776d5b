// The device's end of the line as a serial device server on the loopback:
// one client at a time over raw TCP (bytes only, the server's port keeps its
// settings) or RFC 2217 (the client sets the port's speed, framing, RTS and
// DTR, and purges). Further clients are turned away while one is connected.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "platform/net/NetSocket.h"
#include "platform/system/WakeEvent.h"
#include "tools/loader-sim/ComPortServer.h"
#include "tools/loader-sim/ListenAddress.h"
#include "tools/loader-sim/SimLine.h"

namespace loadersim {

struct NetLineOptions {
  ListenAddress address;
  LineSettings initial;               // the server port's own settings, set again for each client
  bool bRefuseComPort = false;        // RFC 2217: refuse COM-PORT-OPTION (the port keeps its settings)
  std::int64_t nDropAfterBytes = -1;  // close the connection once this many bytes reached the device
};

// What passed, for the end of the run: the tests read the speed switch, the
// RTS pulse, the purges and the 0xFF bytes (escaped on the wire) from it.
struct NetLineCounts {
  int nClients = 0;
  int nTurnedAway = 0;
  std::int64_t nBytesIn = 0;  // to the device, after unescaping
  std::int64_t nBytesOut = 0;
  std::int64_t nIacIn = 0;  // 0xFF bytes among them
  std::int64_t nIacOut = 0;
};

class CNetLine : public ISimLine {
 public:
  CNetLine(const NetLineOptions& options, std::ostream& log);
  CNetLine(const CNetLine&) = delete;
  CNetLine& operator=(const CNetLine&) = delete;
  ~CNetLine() override;

  // Binds and listens; on failure says why in error.
  bool Listen(std::string& error);
  // The address with the port the system picked.
  const std::string& Url() const { return m_strUrl; }

  bool Idle() override;
  std::size_t PollFds(std::span<pollfd> fds) const override;
  LineSettings Settings() const override;
  LineRead Read(std::uint8_t* pData, std::size_t nMax) override;
  bool Write(const std::uint8_t* pData, std::size_t n) override;
  void Close() override;

  bool Rfc2217() const { return m_options.address.protocol == NetProtocol::Rfc2217; }
  const NetLineCounts& Counts() const { return m_counts; }
  const CComPortServer& Server() const { return m_server; }

 private:
  static constexpr std::size_t CHUNK = 4096;
  static constexpr int BACKLOG = 4;

  void Accept();
  void TurnAway();
  void DropClient(const char* pszWhy);
  bool SendAll(const std::uint8_t* p, std::size_t n);
  bool SendReplies();
  bool Refill();  // false: the client left

  NetLineOptions m_options;
  std::ostream& m_log;
  CNetSocket m_listener;
  CNetSocket m_client;
  CWakeEvent m_never;  // a stalled send ends at its time limit only
  std::string m_strUrl;
  CComPortServer m_server;
  std::array<std::uint8_t, CHUNK> m_raw{};
  std::size_t m_nRawAt = 0;
  std::size_t m_nRawEnd = 0;
  std::array<std::uint8_t, 2 * CHUNK> m_escaped{};
  bool m_bDropDue = false;  // the byte count was reached: the connection goes at the next read
  bool m_bDropped = false;  // once per run
  NetLineCounts m_counts;
};

}  // namespace loadersim
