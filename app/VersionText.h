// What -version prints: the program's version, the release it carries and
// the compiler that built it, so that support can tell which firmware a
// program delivers.
#pragma once

#include <string>

#include "image/FirmwareImage.h"

std::string VersionText(const FirmwareImage& image);

// The program's own version, as 0.1.0.
const char* ProgramVersion();
