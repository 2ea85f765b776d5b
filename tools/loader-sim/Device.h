// The loader of a device at the far end of the serial line, of either
// family. No threads and no I/O: bytes in, bytes out, and the time (in ms
// from the device's own origin) given by the caller, so that tests can drive
// it in virtual time and kelvora-loader-sim in real time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "image/FirmwareImage.h"
#include "protocol/BinaryFrame.h"
#include "protocol/Crc16.h"
#include "protocol/Packets.h"
#include "protocol/Scramble.h"
#include "protocol/TextFrame.h"
#include "tools/loader-sim/Faults.h"
#include "tools/loader-sim/LinePacing.h"

namespace loadersim {

enum class Family { Binary, Text };

inline constexpr std::size_t FLASH_SIZE = 0x10000;
inline constexpr std::uint8_t FLASH_ERASED = 0xFF;

struct DeviceOptions {
  Family family = Family::Binary;
  bool bBrenzel = false;  // text: wakes with ACK, wants the wake sequence, answers 0xFE
  bool bLumatra = false;  // binary: 38400 baud, wakes with ACK, ACK, then 42 C2 03
  bool bDspAvr = false;   // binary: takes cAddr2 in place of '.' in a block request
  bool bAdr16 = false;    // binary: blocks of command 0x0E carry address bit 15
  char cAddr1 = 'A';      // text address, and (cAddr2) the dspavr address
  char cAddr2 = 'A';
  std::uint8_t nClass8 = 0x1A;         // binary: byte 8 of the information answer
  std::uint8_t nClass9 = 0x20;         // binary: byte 9
  std::string strTextClass = "58";     // text: answer code to ":020000050000"
  std::string strAnswer0702 = "C0";    // text: answer code to ":020000050702"; empty: no answer
  bool bChecksumAnswer = true;         // text: answers the checksum request (older loaders do not)
  std::uint16_t nReservedLo = 0xFC00;  // text: the range the device keeps for itself
  std::uint16_t nReservedHi = 0xFFFF;
  std::string strRangeReply;            // text: the range reply's text; empty: "00", then LO and HI
  std::string strVersion = "F3250301";  // text: answer to "v1"; "v" gets the date after "F<d>"
  int nNakGreetings = 0;                // text: the first N greetings answered by a lone NAK
  int nNakVersions = 0;                 // text: the first N version requests answered by a lone NAK
  int nIgnoredVersions = 0;             // text: then N version requests not answered at all
  int nRefusedVersions = 0;             // text: then N version answers the program refuses (no date)
  std::int64_t nPowerOnMs = 0;          // silent until then
  bool bWakeOnRts = false;              // and until RTS has dropped and risen again (a reset circuit)
  std::uint8_t nInfoFill = 0;           // binary: bytes 10 to 14 of the information answer
  std::int64_t nAnswerMs = 2;           // time from a request's last byte to its answer
  int nBaud = 0;                        // starting speed; 0: 9600, or 38400 with lumatra
  char cParity = 'N';                   // 'N' or 'E'
  bool bPace = false;                   // bytes take their time on the line at its speed
  std::uint64_t nSeed = 1;
  FaultOptions faults;
  // When given (64 KiB), picks between the two keys that fit a scrambled block.
  std::vector<std::uint8_t> expectedFlash;
  // A release delivered as a table: each record's address and all its values.
  // When given, a record or block is good when it carries exactly these values
  // (the values after the data are the release's, not a CRC worked out).
  std::map<std::uint16_t, std::vector<std::uint8_t>> expectedRecords;

  // How the device answers while it is being connected.
  bool bGreetingIsRange = false;  // text: "L" is always answered with the range reply
  bool bVersionCounter = false;   // text: two digits after the version text, one more each answer
  bool bWakeAckOnce = false;      // brenzel, lumatra: each wake-up ACK goes out once, never repeated
  int nLostWakeReplies = 0;       // the first N wake-up replies lost (lumatra: its second ACK; brenzel: 0xFE)
  double dDoubleConnect =
      0;  // rate of answers to the greeting, version, range, hello and information requests sent twice
  // The first answer of each kind this much later (on top of every other delay).
  struct LateFirst {
    std::int64_t nGreetingMs = 0;  // text: "L" before the version was answered
    std::int64_t nVersionMs = 0;   // text: "v1", "v"
    std::int64_t nRangeMs = 0;     // text: "L" after it (or always, with bGreetingIsRange)
    std::int64_t nClassMs = 0;     // text: ":020000050000"; binary: the information answer
    std::int64_t nSpeedMs = 0;     // text: "N<d>"
    std::int64_t nHelloMs = 0;     // binary: the hello
  } lateFirst;
};

class CLoaderDevice {
 public:
  explicit CLoaderDevice(const DeviceOptions& options);

  // The program set the line (speed in bit/s, parity letter, stop bits, data bits).
  void SetLine(int nBaud, char cParity, int nStopBits, int nDataBits = 8);
  // The program raised or dropped RTS at nNowUs.
  void SetRts(std::int64_t nNowUs, bool bRaised);
  // Bytes from the program that arrived at time nNowMs.
  void Receive(std::int64_t nNowMs, const std::uint8_t* pData, std::size_t n) { ReceiveUs(nNowMs * 1000, pData, n); }
  // Moves every byte the device sends that is due by nNowMs into out.
  void Transmit(std::int64_t nNowMs, std::vector<std::uint8_t>& out) { TransmitUs(nNowMs * 1000, out); }
  // When the next byte becomes due (INT64_MAX: nothing pending).
  std::int64_t NextTransmitMs() const;
  // The same in microseconds: a real line's timing needs finer steps than a
  // millisecond (a byte takes 0.29 ms at 38400 bit/s).
  void ReceiveUs(std::int64_t nNowUs, const std::uint8_t* pData, std::size_t n);
  void TransmitUs(std::int64_t nNowUs, std::vector<std::uint8_t>& out);
  std::int64_t NextTransmitUs() const;
  // When the last byte queued so far was due to have arrived.
  std::int64_t LastTransmitDueUs() const { return m_tx.LastDueUs(); }

  const std::vector<std::uint8_t>& Flash() const { return m_flash; }
  bool InLoader() const;                             // powered and not yet left on "Q"
  bool LeftLoader() const { return m_bLeft; }        // left on "Q"
  bool WaitsForRtsPulse() const;                     // still off: no RTS pulse has woken it yet
  bool WasWritten() const { return m_nWrites > 0; }  // took a record or block
  bool LineHungUp() const { return m_bHungUp; }      // the hang-up fault struck
  int DeviceBaud() const { return m_nDeviceBaud; }
  // Records and blocks that reached into the reserved range (all refused).
  int ReservedHits() const { return m_nReservedHits; }
  // The reserved range holds some of nFirst..nLast; low above high wraps
  // round: low to 0xFFFF and 0 to high.
  bool InReservedRange(std::uint32_t nFirst, std::uint32_t nLast) const;

 private:
  enum class Wake { None, WaitAck, WaitSeq, Awake };
  // A waking device repeats its ACK this often until the program answers.
  static constexpr std::int64_t WAKE_ACK_EVERY_US = std::int64_t{1000} * 1000;

  // Device.cpp
  std::int64_t PowerOnUs() const;
  void RunTimers(std::int64_t nNowUs);
  void TakeByte(std::int64_t nAtUs, std::uint8_t b);
  bool LineGarbles() const;
  void Queue(std::int64_t nReadyUs, const std::uint8_t* p, int n, int nBaudAfter);
  void Answer(std::int64_t nAtUs, const std::uint8_t* p, int n, int nBaudAfter = 0);
  bool FrameArrived(std::int64_t nAtUs);  // false: damaged, dead or hung up
  bool DataArrived();                     // false: refused (or hung up)
  void SendWakeAck(std::int64_t nAtUs);
  std::int64_t NextTimerUs() const;
  bool WriteFlash(std::uint32_t nAddress, const std::uint8_t* p, std::size_t n);
  // The record's values are sound: as the table gives them, else by their CRC.
  bool RecordSound(std::uint32_t nAddress, const std::uint8_t* pValues, std::size_t nBytes) const;

  // TextDevice.cpp
  void TextByte(std::int64_t nAtUs, std::uint8_t b);
  void BrenzelByte(std::int64_t nAtUs, std::uint8_t b);
  void OnTextRequest(std::int64_t nAtUs, std::string_view text);
  void OnControlRecord(std::int64_t nAtUs, std::string_view text);
  void OnTextRecord(std::int64_t nAtUs, std::string_view text);
  void ReplyText(std::int64_t nAtUs, std::string_view text, int nBaudAfter = 0, int nLostByte = -1);
  void OnGreeting(std::int64_t nAtUs);
  void OnVersionRequest(std::int64_t nAtUs, std::string_view text);
  bool LoneNak(std::int64_t nAtUs, int& nGiven, int nWanted);

  // BinaryDevice.cpp
  void BinaryByte(std::int64_t nAtUs, std::uint8_t b);
  void LumatraByte(std::int64_t nAtUs, std::uint8_t b);
  void OnBinaryRequest(std::int64_t nAtUs, const BinaryPacket& request);
  void OnBlock(std::int64_t nAtUs, const BinaryPacket& request);
  bool Unscramble(const std::uint8_t* pScrambled, std::uint32_t nAddress, std::uint8_t* pBlock) const;
  void ReplyBinary(std::int64_t nAtUs, std::uint8_t nCmd, std::uint8_t nStatus);

  DeviceOptions m_options;
  CFaults m_faults;
  std::vector<std::uint8_t> m_flash;
  CTxQueue m_tx;
  std::int64_t m_nNowUs = 0;
  int m_nDeviceBaud;
  int m_nLineBaud = 0;  // 0 until the program sets the line
  char m_cLineParity = 'N';
  int m_nLineStop = 1;
  int m_nLineDataBits = 8;
  bool m_bRts = true;
  std::int64_t m_nRtsWakeUs;     // when an RTS pulse woke the device (with bWakeOnRts)
  std::int64_t m_nRxFreeUs = 0;  // the line to the device is busy until then
  bool m_bPowered = false;
  bool m_bLeft = false;
  bool m_bHungUp = false;
  bool m_bDead = false;  // the silence fault struck
  int m_nFrames = 0;     // request frames that reached the device
  int m_nData = 0;       // records and blocks among them
  int m_nWrites = 0;
  bool m_bAnsweringData = false;  // the frame being answered is a record or block
  // Wake-up (brenzel, lumatra).
  Wake m_wake = Wake::None;
  std::int64_t m_nNextAckUs = std::numeric_limits<std::int64_t>::max();
  std::int64_t m_nLastFrameUs = 0;
  std::size_t m_nSeqMatched = 0;
  // Parsers.
  int m_nRxState = 0;
  TextRx m_textRx;
  BinaryRx m_binaryRx;
  char m_addr[2];
  // Binary addresses without adr16: bit 15 follows from the order of blocks.
  int m_nLastBlock = 0;
  bool m_bUpperHalf = false;
  // Text: "L" after an accepted version request asks for the range.
  bool m_bVersionAnswered = false;
  int m_nGreetingNaks = 0;  // lone NAKs given so far for greetings
  int m_nVersionNaks = 0;   // and for version requests
  int m_nVersionsIgnored = 0;
  int m_nVersionsRefused = 0;
  // Connect knobs.
  int m_nReservedHits = 0;
  int m_nVersionAnswers = 0;  // for the counter after the version text
  int m_nWakeRepliesLost = 0;
  std::int64_t m_nOnceLateMs = 0;        // added to the next answer only
  DeviceOptions::LateFirst m_lateLeft;   // the first-answer delays not yet used
  CRandom m_connectRandom;               // draws the doubled connect answers
  bool m_bHandshakeAnswer = false;       // the next answer is one that --double-connect doubles
  void LateOnce(std::int64_t& nLateMs);  // the next answer is late by nLateMs, once
};

// The device's flash as the image would leave it (erased where it gives nothing).
std::vector<std::uint8_t> ImageFlash(const FirmwareImage& image);

// First differing address, or -1 when the flash holds the image.
int CompareFlash(const std::vector<std::uint8_t>& flash, const FirmwareImage& image);

}  // namespace loadersim
