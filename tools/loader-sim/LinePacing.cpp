#include "tools/loader-sim/LinePacing.h"

namespace loadersim {

std::int64_t ByteTimeUs(int nBaud, char cParity, int nStopBits) {
  if (nBaud <= 0) return 0;
  const int nBits = 1 + 8 + (cParity == 'N' ? 0 : 1) + (nStopBits > 1 ? 2 : 1);
  return (nBits * std::int64_t{1000000} + nBaud - 1) / nBaud;
}

int SpeedForDigit(int nDigit) {
  switch (nDigit) {
    case 1:
      return 19200;
    case 2:
      return 57600;
    case 3:
      return 38400;
    default:
      return 9600;
  }
}

bool CTxQueue::Push(const TxByte& byte) {
  if (m_nCount == CAPACITY) return false;
  m_bytes[(m_nHead + m_nCount) % CAPACITY] = byte;
  ++m_nCount;
  m_nLastDueUs = byte.nDueUs;
  return true;
}

void CTxQueue::Pop() {
  m_nHead = (m_nHead + 1) % CAPACITY;
  --m_nCount;
}

}  // namespace loadersim
