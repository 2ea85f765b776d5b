// Whether Qt can open the display the environment names. Qt ends the
// process (with a core dump) when its platform cannot start, so the question
// is asked in a child process that may die in our place.
#pragma once

// True when a QGuiApplication could be created within nTimeoutMs. Call
// before this process makes its own QApplication and before it starts
// threads.
bool QtDisplayUsable(int argc, char** argv, int nTimeoutMs);
