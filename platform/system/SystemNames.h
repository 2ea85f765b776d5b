// The names the system gives: this machine, a running program, a group and
// the user running this program. Each is made safe to show (control
// characters visible) and is empty when the system does not tell.
#pragma once

#include <string>

// The name of this machine, for the update log.
std::string HostName();
// The name of a running process, at most 32 characters.
std::string ProcessName(int nPid);
// The name of a group (its number when it has none), and of the user.
std::string GroupName(int nGroupId);
std::string UserName();
