// The string table: every text a user sees, by number.
#pragma once

#include <string>

#include "platform/system/Types.h"

// The text of string nId; an empty text for a number the table lacks.
const char* LoadString(UINT nId);

// String nId used as a printf-style format.
std::string FormatString(UINT nId, ...);
