// What -help prints: one line per option, then the exit statuses.
#pragma once

#include <string>

// pszProgram: the name the program was started by, path and all; a program
// installed for a release carries the release in its name.
std::string HelpText(const char* pszProgram);

// The same with the ports paragraph and the log example of a given system.
std::string HelpText(const char* pszProgram, const char* pszPortsHelp, const char* pszLogExample);
