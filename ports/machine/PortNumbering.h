// Port numbers that stay: which identity holds which COM number, and the
// rule that gives the machine's serial devices their numbers. Pure logic;
// the port-number file (PortNumberFile.h) keeps the records across runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ports/machine/SerialCandidates.h"

struct PortRecord {
  int nPort = 0;
  std::string identity;
  std::string seen;  // when its device was last seen, "2026-12-16T21:10:58Z"; "" unknown
};

// Numbers and identities, each held at most once, and the identities that
// more than one device was seen to share.
class CPortNumbers {
 public:
  // 0 when the identity holds no number.
  int NumberOf(std::string_view identity) const;
  bool IsTaken(int nPort) const;
  // False, and nothing changes, when the number or the identity is held
  // already, or the stamp is not of the form SeenStamp gives.
  bool Add(int nPort, std::string_view identity, std::string_view seen = {});
  // Frees the identity's number; false when it held none.
  bool Remove(std::string_view identity);
  // Records when the identity's device was seen, at most once a day (a
  // later time of the same day is not recorded); true when that changed.
  bool SetSeen(std::string_view identity, std::string_view seen);
  // Remembers that devices shared the identity; true when that is new.
  bool MarkShared(std::string_view identity);
  bool IsShared(std::string_view identity) const;
  // Forgets the n shared identities remembered first.
  void ForgetOldestShared(std::size_t n);
  const std::vector<PortRecord>& Records() const { return m_records; }
  const std::vector<std::string>& Shared() const { return m_shared; }

 private:
  // In the order they came, as the file keeps them; the indexes make every
  // look-up constant, so that a file of any length reads in linear time.
  std::vector<PortRecord> m_records;
  std::vector<std::string> m_shared;
  std::unordered_map<std::string, int> m_numberOf;  // identity -> number
  std::unordered_set<int> m_taken;
  std::unordered_set<std::string> m_sharedSet;
};

// "2026-12-16T21:10:58Z" for a calendar time (UTC): such stamps sort as the
// times they name.
std::string SeenStamp(std::int64_t nTime);
bool IsSeenStamp(std::string_view text);

// The records of a port-number file's text: "COMn identity" a line, then
// "seen COMn stamp" and "shared identity" lines, which older programs pass
// over. Lines of another form, and a number or identity held by an earlier
// line, are passed over: a damaged file costs only its damaged lines.
CPortNumbers ParsePortNumbers(std::string_view text);
// The file's text for the records, in ascending number, with a short header.
std::string FormatPortNumbers(const CPortNumbers& numbers);

inline constexpr std::size_t PORT_FILE_MAX_BYTES = std::size_t{1} << 20;  // a larger file is not read

// Drops what cannot be kept until the file's text fits nMaxBytes, so that
// what is written can be read back: the shared identities remembered
// first, then the numbers of the devices absent longest (a network
// address's number last). The number of lines dropped.
std::size_t FitPortNumbers(CPortNumbers& numbers, std::size_t nMaxBytes = PORT_FILE_MAX_BYTES);

// A number given again because none was free: it was kept for the device
// absent longest.
struct PortReuse {
  int nPort = 0;
  std::string formerIdentity;
  std::string formerSeen;  // "" when unknown
  std::string identity;
};

struct NumberingChanges {
  std::vector<PortRecord> given;  // numbers given in this call
  std::vector<PortReuse> reused;  // of those, the ones taken from an absent device
};

// Gives the devices their numbers:
// 1. an entry comN of the ports directory is COMN;
// 2. a device whose identity holds a number in known keeps it;
// 3. a new on-board UART ttySk takes COM(k+1) when nobody holds it;
// 4. every other new device takes the lowest number nobody holds, in the
//    order of its identity; when none is free, the number of the device
//    absent longest (seen earliest, then the lowest number). A number kept
//    for a network address is never given away.
// A number held by an absent device stays held until then. A device whose
// number an entry of the ports directory took gets a free number for the
// time being. An undecided candidate (an on-board slot nobody could ask) is
// listed only when it holds a number already. Every number given here is
// added to known and to changes; every device listed is seen at stamp seen.
std::vector<SerialPortInfo> NumberPorts(std::vector<SerialCandidate> comDir, std::vector<SerialCandidate> devices,
                                        CPortNumbers& known, const std::string& seen, NumberingChanges& changes);
