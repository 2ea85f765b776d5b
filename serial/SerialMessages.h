// Messages the serial link posts to the window that owns it.
#pragma once

#include "platform/system/Message.h"

// Bytes arrived: wParam the number read in that pass (possibly 0), lParam the
// port number. One at a time: the reader posts the next only once the window
// has found the ring empty, so a flood cannot fill the queue; it also wakes
// the window when the line is lost.
inline constexpr UINT WM_SERIAL_RX = WM_USER + 7;
// A worker thread of the link waits for its error box; the window's thread
// shows it when it next takes messages (see session/WindowLinkErrorBox.h).
inline constexpr UINT WM_LINK_ERROR = WM_USER + 8;
// Wakes the window's thread waiting for room in a full transmit ring.
inline constexpr UINT WM_SERIAL_TX_ROOM = WM_USER + 9;
