// Which process has a device open: a port that any other program holds is
// busy, whether or not that program locked it.
#pragma once

#include <cstdint>

// The first process, other than nSkipPid, with the character device of
// number nDevice open; 0 when none is seen. Processes that cannot be
// looked into are passed over. nLikelyPid, when not 0, is asked first: a
// holder seen a moment ago usually still holds the port.
int FindDeviceHolder(std::uint64_t nDevice, int nSkipPid, int nLikelyPid = 0);
