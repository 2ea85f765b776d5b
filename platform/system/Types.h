// Plain integer types shared by every layer. A flag is a 32-bit integer
// holding 0 or 1, as the rest of the program expects.
#pragma once

#include <cstdint>

using BOOL = std::int32_t;
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
