// The device side of both parsers (requests, with and without an expected
// address), and a round trip: any packet built into a frame parses back.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "protocol/BinaryFrame.h"
#include "protocol/TextFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int nText = 0;
  int nTextAddr = 0;
  int nBinary = 0;
  TextRx text;
  TextRx textAddr;
  BinaryRx binary;
  for (std::size_t i = 0; i < size; ++i) {
    TextRxStep(nText, text, STX, nullptr, data[i]);
    TextRxStep(nTextAddr, textAddr, STX, "A\x7F", data[i]);
    BinaryRxStep(nBinary, binary, BF_REQUEST, data[i]);
  }

  BinaryPacket packet;
  packet.nLength = static_cast<int>(std::min<std::size_t>(size, RX_MAX_BYTES - 2));
  std::copy(data, data + packet.nLength, packet.data.begin());
  std::uint8_t frame[BINARY_FRAME_MAX];
  const int n = BuildBinaryFrame(BF_REPLY, packet, frame);
  int nState = 0;
  BinaryRx rx;
  unsigned r = 0;
  for (int i = 0; i < n; ++i) r = BinaryRxStep(nState, rx, BF_REPLY, frame[i]);
  if (!(r & RX_COMPLETE) || rx.packet.nLength != packet.nLength + 2 ||
      !std::equal(packet.data.begin(), packet.data.begin() + packet.nLength, rx.packet.data.begin())) {
    __builtin_trap();
  }
  return 0;
}
