// The unframed request or reply of the binary family.
#pragma once

#include <array>
#include <cstdint>

struct BinaryPacket {
  int nLength = 0;  // bytes in use, 0..256
  std::array<std::uint8_t, 256> data{};
};

// The greeting, also the keep-alive while connected.
inline const BinaryPacket PKT_HELLO{5, {0x24, 0x11, 0x3F, 0x3F, 0x07}};
// The greeting with the four jsp bytes; the window puts its own bytes into a
// copy of this template when the jsp option is on.
inline const BinaryPacket PKT_HELLO_JSP{9, {0x24, 0x11, 0x3F, 0x3F, 0x07, 0x7F, 0x20, 0x01, 0x01}};
inline constexpr int PKT_HELLO_JSP_BYTES_AT = 5;
