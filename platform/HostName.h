// The name of this machine, for the update log; empty when the system does
// not tell.
#pragma once

#include <string>

std::string HostName();
