// Reading the command line into the update settings.
#pragma once

#include <string>

#include "app/Settings.h"

inline constexpr int TOKEN_BUFFER_SIZE = 260;  // characters, terminator included

// Copies one token of pszText into pszToken (TOKEN_BUFFER_SIZE characters;
// a longer token is cut to 259) and returns the count of characters from the
// start of pszText up to the character that ended the token.
int SplitToken(const char* pszText, char* pszToken);

// Applies one option name (the token without its leading '-' or '/').
void EvaluateOption(const char* pszName, UpdateSettings& settings);

// Reads a whole command line (the text after the program name).
UpdateSettings ParseCommandLine(const char* pszCommandLine);

// Rebuilds the command-line text from the program's arguments: separated by
// one blank, an argument holding a blank wrapped in double quotes, empty
// arguments left out.
std::string JoinArguments(int argc, const char* const* argv);

// The first argument that JoinArguments cannot pass on as one token as
// given (one holding both a blank and a double quote); null when none.
const char* UnquotableArgument(int argc, const char* const* argv);
