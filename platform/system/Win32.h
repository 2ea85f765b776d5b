// <windows.h> for the Windows files of platform/ and ui/. The program's own
// names for messages, keys, commands and BOOL come first; the system's
// macros of the same names carry the same values. Include this after every
// other header of the program. The A/W switch macros that would rename the
// program's own operations (PostMessage, PeekMessage, MessageBox, LoadString) are taken
// back: Windows files call the A forms by name.
#pragma once

#include "platform/system/Message.h"
#include "platform/system/Types.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef PostMessage
#undef PeekMessage
#undef MessageBox
#undef SendMessage
#undef LoadString
