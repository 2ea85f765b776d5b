// Port numbers that stay: which identity holds which COM number, and the
// rule that gives the machine's serial devices their numbers. Pure logic;
// the port-number file (PortNumberFile.h) keeps the records across runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/SerialCandidates.h"

struct PortRecord {
  int nPort = 0;
  std::string identity;
};

// Numbers and identities, each held at most once.
class CPortNumbers {
 public:
  // 0 when the identity holds no number.
  int NumberOf(std::string_view identity) const;
  bool IsTaken(int nPort) const;
  // False, and nothing changes, when the number or the identity is held already.
  bool Add(int nPort, std::string_view identity);
  const std::vector<PortRecord>& Records() const { return m_records; }

 private:
  std::vector<PortRecord> m_records;
};

// The records of a port-number file's text, one "COMn identity" a line.
// Lines of another form, and a number or identity held by an earlier line,
// are passed over: a damaged file costs only its damaged lines.
CPortNumbers ParsePortNumbers(std::string_view text);
// The file's text for the records, in ascending number, with a short header.
std::string FormatPortNumbers(const CPortNumbers& numbers);

// Gives the devices their numbers:
// 1. an entry comN of the ports directory is COMN;
// 2. a device whose identity holds a number in known keeps it;
// 3. a new on-board UART ttySk takes COM(k+1) when nobody holds it;
// 4. every other new device takes the lowest number nobody holds, in the
//    order of its identity.
// A number held by an absent device stays held. A device whose number an
// entry of the ports directory took gets a free number for the time being.
// An undecided candidate (an on-board slot nobody could ask) is listed only
// when it holds a number already. Every number given here is added to known
// and to given.
std::vector<SerialPortInfo> NumberPorts(std::vector<SerialCandidate> comDir, std::vector<SerialCandidate> devices,
                                        CPortNumbers& known, std::vector<PortRecord>& given);
