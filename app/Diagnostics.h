// What the program tells on standard error, one line each, named as it was
// installed (kelvora-update-<release>), so that a script's log says who spoke.
#pragma once

#include <string>
#include <string_view>

// The program's name from argv[0]: without its folder ('/' or '\\') and
// without ".exe"; "kelvora-update" when nothing is left.
std::string ProgramNameFrom(const char* pszArgv0);

// The name that Diagnose puts before each line; set once at start.
void SetProgramName(std::string name);
const std::string& ProgramName();

// Prints "NAME: text" and a line end on standard error.
void Diagnose(std::string_view text);
