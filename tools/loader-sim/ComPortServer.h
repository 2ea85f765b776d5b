// The server's side of RFC 2217 for the emulator's network line: answers
// the client's negotiations (COM-PORT-OPTION and BINARY), keeps the port's
// settings as the client sets them, and answers each SET-* and PURGE-DATA
// with its reply (the command's code + 100). No sockets: bytes in, data and
// replies out, with the Telnet codec of platform/ doing the framing. Once
// the option is agreed it tells the modem lines (NOTIFY-MODEMSTATE), as
// servers do, filtered by the client's SET-MODEMSTATE-MASK.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>

#include "netport/TelnetComPort.h"
#include "tools/loader-sim/SimLine.h"

namespace loadersim {

// What the client asked for, counted for the run's summary and the tests.
struct ComPortCounts {
  int nSpeedSets = 0;    // SET-BAUDRATE with a speed
  int nFramingSets = 0;  // SET-DATASIZE, SET-PARITY, SET-STOPSIZE with a value
  int nRtsPulses = 0;    // RTS dropped and raised again
  int nPurges = 0;
  int nRefusals = 0;      // COM-PORT-OPTION refused
  int nIgnored = 0;       // subnegotiations without an agreed option, or not understood
  int nModemNotices = 0;  // NOTIFY-MODEMSTATE sent
};

// The modem lines of the server's port as the device holds them: it is
// there (DSR, carrier) and ready to take bytes (CTS). RFC 2217's bits.
inline constexpr std::uint8_t MODEMSTATE_CTS = 0x10;
inline constexpr std::uint8_t MODEMSTATE_DSR = 0x20;
inline constexpr std::uint8_t MODEMSTATE_CD = 0x80;
inline constexpr std::uint8_t MODEMSTATE_DEVICE = MODEMSTATE_CD | MODEMSTATE_DSR | MODEMSTATE_CTS;
inline constexpr std::uint8_t MODEMSTATE_MASK_INITIAL = 255;  // every line, until the client sets one

class CComPortServer : private ITelnetEvents {
 public:
  CComPortServer(bool bRefuseComPort, std::ostream& log);

  // A new client: a fresh decoder, nothing agreed, the port's own settings.
  void Start(const LineSettings& initial);
  // Decodes one byte from the network; true when it is a data byte (in data).
  // A completed subnegotiation waits in Pending() until Apply().
  bool Take(std::uint8_t b, std::uint8_t& data);
  bool Pending() const { return m_bPending; }
  // Acts on the waiting subnegotiation: the settings change, its reply is queued.
  void Apply();

  // The bytes to send to the client (negotiation answers, replies); Sent() empties them.
  const std::uint8_t* Replies() const { return m_replies.data(); }
  std::size_t RepliesSize() const { return m_nReplies; }
  void Sent() { m_nReplies = 0; }

  const LineSettings& Settings() const { return m_settings; }
  const ComPortCounts& Counts() const { return m_counts; }
  void PrintSummary(std::ostream& out) const;

 private:
  static constexpr std::size_t REPLIES_MAX = 512;

  void OnNegotiation(std::uint8_t nCommand, std::uint8_t nOption) override;
  void OnSubnegotiation(std::uint8_t nOption, const std::uint8_t* pPayload, std::size_t n) override;
  void Queue(const TelnetMessage& message);
  void ApplyControl(std::uint8_t nValue);
  void ApplyFraming(const ComPortReceived& command);
  void NotifyModemState();

  bool m_bRefuse;
  std::ostream& m_log;
  CTelnetDecoder m_decoder;
  CTelnetOptions m_options;
  LineSettings m_settings;
  bool m_bComPort = false;  // the client's WILL COM-PORT-OPTION was answered with DO
  std::uint8_t m_nModemMask = MODEMSTATE_MASK_INITIAL;
  std::uint8_t m_nModemTold = 0;  // the modem state last sent, 0 for none
  bool m_bRtsWasDropped = false;
  bool m_bPending = false;
  ComPortReceived m_pending;
  std::array<std::uint8_t, REPLIES_MAX> m_replies{};
  std::size_t m_nReplies = 0;
  ComPortCounts m_counts;
};

}  // namespace loadersim
