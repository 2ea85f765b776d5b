// What start-up does differently on each system: the ports paragraph of
// -help, and what is read of the ports before a window or console shows.
#pragma once

// The -help paragraph on how ports are named and found on this system.
const char* SystemPortsHelp();

// A line of the update log as this system writes it, for -help.
const char* SystemLogExample();

// Reads what the system's port sources have to say before anything else
// prints, so that their notices come once, at the start of the run.
void ReadPortSourcesAtStart();
