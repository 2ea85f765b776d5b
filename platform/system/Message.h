// Messages that travel through the message loop: their numbers, and the
// command ids and virtual keys the front ends send in them.
#pragma once

#include "platform/system/Types.h"

struct Message {
  UINT nMsg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_COMMAND = 0x0111;  // wParam: command id (IDOK, IDCANCEL)
inline constexpr UINT WM_TIMER = 0x0113;    // wParam: timer id
inline constexpr UINT WM_USER = 0x0400;

// Virtual keys that a WM_KEYDOWN carries in wParam.
inline constexpr WPARAM VK_RETURN = 0x0D;
inline constexpr WPARAM VK_ESCAPE = 0x1B;

// Command ids of the standard buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDRETRY = 4;
