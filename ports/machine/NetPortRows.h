// Port rows that stand for network addresses. The user names them, never a
// scan: a line "COM12 rfc2217://10.1.2.3:4001" of the port-number file
// keeps COM12 for that address, and a regular file comN in KELVORA_COM_DIR
// holding an address on one line makes COMN that address. Each row opens
// the address; its name is "Network port (ADDRESS)".
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/machine/SerialPorts.h"

inline constexpr std::string_view NET_IDENTITY_PREFIX = "net:";  // "net:rfc2217://10.1.2.3:4001"

// The row of COM<nPort> for an address already checked (its written form).
SerialPortInfo NetPortInfo(int nPort, const std::string& addressText);

// The network rows of the port-number file's lines "COMn ADDRESS", nPort
// and address each; numbers in taken (held by a ports directory entry) are
// passed over, and so is an address that does not pass ParseNetAddress,
// said to notice once. Lines of other forms are not looked at.
struct NumberedText {
  int nPort = 0;
  std::string text;
};
std::vector<SerialPortInfo> NetPortRows(const std::vector<NumberedText>& lines, const std::vector<int>& taken,
                                        const std::function<void(const std::string& line)>& notice);

// The lines "COMn rest" of a port-number file's text whose rest looks like a
// network address, for a system that does not number its ports itself from
// that file (Windows).
std::vector<NumberedText> NetAddressLines(std::string_view fileText);
