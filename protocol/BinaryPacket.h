// The unframed request or reply of the binary family.
#pragma once

#include <array>
#include <cstdint>

struct BinaryPacket {
  int nLength = 0;  // bytes in use, 0..256
  std::array<std::uint8_t, 256> data{};
};

inline constexpr int BP_REQ_CMD = 4;     // request: the command code
inline constexpr int BP_REP_CMD = 2;     // reply: the command code it answers
inline constexpr int BP_REP_STATUS = 3;  // reply: 0 accepted, 1 rejected
