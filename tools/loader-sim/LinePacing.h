// The device's side of the line: how long a byte takes at a speed, and the
// queue of bytes the device sends, each with the time it has fully arrived.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace loadersim {

// Start bit, 8 data bits, a parity bit unless cParity is 'N', stop bits.
std::int64_t ByteTimeUs(int nBaud, char cParity, int nStopBits);

// The line speed a text device takes on "N<d>".
int SpeedForDigit(int nDigit);

struct TxByte {
  std::uint8_t nByte;
  std::int64_t nDueUs;  // the byte has arrived at the far end
  int nBaudAfter;       // nonzero: the device takes this speed once the byte is out
};

// A fixed ring of bytes waiting to go out; nothing is allocated per byte.
class CTxQueue {
 public:
  static constexpr std::size_t CAPACITY = 8192;

  bool Push(const TxByte& byte);  // false when full: the byte is lost
  bool Empty() const { return m_nCount == 0; }
  const TxByte& Front() const { return m_bytes[m_nHead]; }
  void Pop();
  std::int64_t LastDueUs() const { return m_nLastDueUs; }

 private:
  std::array<TxByte, CAPACITY> m_bytes{};
  std::size_t m_nHead = 0;
  std::size_t m_nCount = 0;
  std::int64_t m_nLastDueUs = 0;
};

}  // namespace loadersim
