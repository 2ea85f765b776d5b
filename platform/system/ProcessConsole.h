// What the process was started with: a console or terminal to write to, and
// a display to open a window on.
#pragma once

#include <string>

// Makes standard output and error reach the console or terminal the program
// was started from (a Windows window program has none of its own until it
// attaches to its parent's); output already redirected to a file or a pipe
// stays there. False when there is nowhere to write.
bool AttachProcessConsole();

// The display a window would open on, as "NAME=value" for the messages;
// empty when there is none.
std::string NamedDisplay();
