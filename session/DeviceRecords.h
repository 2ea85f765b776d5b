// What the session puts into the device's requests and reads out of its
// answers: blocks and records of the image, control records, and the fields
// of a version answer. Pure functions over fixed buffers.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "image/FirmwareImage.h"
#include "protocol/BinaryPacket.h"

// Room for the longest text request the session sends: a text record of 45
// characters and its terminating zero.
using TextRecordBuffer = std::array<char, 48>;

// The block request of one binary record (payload before framing): the head
// of PKT_BLOCK, with adr16 the command 0x0E and bit 15 of the address, the
// block number, then either the 130 stored values or, scrambled, the first
// 128 bytes ScrambleBlock makes of them (and '?' at index 3).
BinaryPacket BuildBlockRequest(const ImageRecord& record, bool bScramble, bool bAdr16);

// The text record of one text-family record: '.', "10", the address, "00"
// and the 18 stored values as hexadecimal pairs.
void FormatTextRecord(const ImageRecord& record, TextRecordBuffer& out);

// ":%02X%04X%02X" (nData < 0) or ":%02X%04X%02X%04X", e.g. the control
// record :020000050701 or the checksum request.
void FormatControlRecord(TextRecordBuffer& out, int nCount, int nAddress, int nType, int nData = -1);

// A text-family version answer: "[F<digit>]YYMMDD".
struct VersionAnswer {
  bool bAccepted = false;  // month and day read and both non-zero
  int nSpeedDigit = -1;    // the speed the device offers, or -1
};
VersionAnswer ReadVersionAnswer(const std::string& reply);
