/*
 * Assigns COM numbers to serial ports and converts the records behind them to and from the text of
 * the port-number file. UpdatePortNumberFile parses the text, lets its caller's update work on the
 * records, then fits and formats them for writing. NumberPorts serves the ports directory first,
 * then devices whose recorded or usual number is free, and last those that need another number.
 * Numbers of absent devices stay reserved in CPortNumbers until none is free; then the device
 * absent longest loses its own.
 */
#include "ports/machine/PortNumbering.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <set>

#include "ascii/VisibleText.h"
#include "netport/NetAddress.h"

namespace {

constexpr const char* FILE_HEADER =
    "# COM numbers of this machine's serial devices: a number, then the device\n"
    "# that keeps it. Delete a line to forget that number. \"seen\" lines tell\n"
    "# when a number's device was last seen; \"shared\" lines name serial numbers\n"
    "# that clones share, whose devices are told apart by their USB sockets.\n";
constexpr std::string_view SEEN_WORD = "seen ";
constexpr std::string_view SHARED_WORD = "shared ";
constexpr std::size_t STAMP_LENGTH = 20;  // "2026-12-16T21:10:58Z"
constexpr std::size_t DAY_LENGTH = 10;    // "2026-12-16"

// C0, DEL and C1 alike: what the file holds is shown by -ports and notices.
bool HasControl(std::string_view text) { return VisibleText(text) != text; }

// Carriage returns go too, so a file with CRLF line ends parses the same.
std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// "COMn" with n from 1 to MAX_SERIAL_PORT_NUMBER at the start of text; 0
// otherwise. nLength becomes the length of the word.
int ParsePortWord(std::string_view text, std::size_t& nLength) {
  // A leading zero is refused, so "COM07" is not a second spelling of COM7. nLength is left
  // untouched on this return.
  if (text.size() < 4 || (text.substr(0, 3) != "COM" && text.substr(0, 3) != "com") || text[3] == '0') return 0;
  std::size_t i = 3;
  int n = 0;
  // The loop stops as soon as n passes the maximum, so a long run of digits cannot overflow the
  // int.
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && n <= MAX_SERIAL_PORT_NUMBER) {
    n = n * 10 + (text[i++] - '0');
  }
  nLength = i;
  return i == 3 || n > MAX_SERIAL_PORT_NUMBER ? 0 : n;
}

// "COMn rest": n, with rest trimmed; 0 when the line is not of that form.
int ParseNumberedLine(std::string_view line, std::string_view& rest) {
  std::size_t i = 0;
  const int n = ParsePortWord(line, i);
  // The number must be followed by a space: a bare "COM5" or "COM5x" is no record.
  if (n == 0 || i >= line.size() || line[i] != ' ') return 0;
  rest = Trim(line.substr(i));
  return rest.empty() || HasControl(rest) ? 0 : n;
}

// Stamps wait here by number because a "seen" line may stand before its device's line. They are
// views into the parsed text and must not outlive it.
struct FileLines {
  CPortNumbers numbers;
  std::map<int, std::string_view> seen;  // number -> stamp
};

// A line of no known form is skipped, comments included, so a rewritten file holds FILE_HEADER but
// no comments a user added. Of two lines with the same number or the same identity, the first
// wins, because Add refuses the second.
void ParseLine(std::string_view line, FileLines& lines) {
  line = Trim(line);
  std::string_view rest;
  if (line.substr(0, SEEN_WORD.size()) == SEEN_WORD) {
    const int n = ParseNumberedLine(Trim(line.substr(SEEN_WORD.size())), rest);
    if (n != 0 && IsSeenStamp(rest)) lines.seen.emplace(n, rest);
  } else if (line.substr(0, SHARED_WORD.size()) == SHARED_WORD) {
    rest = Trim(line.substr(SHARED_WORD.size()));
    if (!rest.empty() && !HasControl(rest)) lines.numbers.MarkShared(rest);
  } else if (const int n = ParseNumberedLine(line, rest); n != 0) {
    lines.numbers.Add(n, rest);
  }
}

// Numbers recorded for absent devices count as used. When nothing is free the result is
// MAX_SERIAL_PORT_NUMBER + 1, which the caller must test for.
int LowestFree(const CPortNumbers& known, const std::set<int>& taken) {
  int n = 1;
  while (n <= MAX_SERIAL_PORT_NUMBER && (known.IsTaken(n) || taken.count(n) != 0)) ++n;
  return n;
}

// No number is free: the device absent longest gives its number up. One
// never seen counts as absent longest; among equals the lowest number goes.
int TakeFromAbsent(CPortNumbers& known, const std::set<int>& taken, const std::set<std::string>& present,
                   const std::string& identity, NumberingChanges& changes) {
  const PortRecord* pOldest = nullptr;
  for (const PortRecord& r : known.Records()) {
    // Neither a number given out in this call nor one recorded for a device that is present may be
    // taken away.
    if (taken.count(r.nPort) != 0 || present.count(r.identity) != 0) continue;
    // A network address is always there: its number is the user's to free.
    if (LooksLikeNetAddress(r.identity)) continue;
    // Stamps have a fixed width with the year first, so comparing them as strings compares times,
    // and the empty stamp of a device never seen sorts before them all.
    if (pOldest == nullptr || r.seen < pOldest->seen || (r.seen == pOldest->seen && r.nPort < pOldest->nPort)) {
      pOldest = &r;
    }
  }
  if (pOldest == nullptr) return 0;
  // The fields are copied before Remove, because pOldest points into the records that Remove
  // erases from.
  PortReuse reuse{pOldest->nPort, pOldest->identity, pOldest->seen, identity};
  known.Remove(reuse.formerIdentity);
  changes.reused.push_back(std::move(reuse));
  return changes.reused.back().nPort;
}

// Board UARTs first, then USB, Bluetooth and the rest; within a kind by identity.
bool IdentityOrder(const SerialCandidate* a, const SerialCandidate* b) {
  // Sorting by kind and identity makes the numbers of waiting devices independent of the order in
  // which they were listed.
  auto rank = [](SerialKind kind) {
    return kind == SerialKind::OnBoard ? 0 : kind == SerialKind::Usb ? 1 : kind == SerialKind::Bluetooth ? 2 : 3;
  };
  const int ra = rank(a->info.kind);
  const int rb = rank(b->info.kind);
  return ra != rb ? ra < rb : a->info.identity < b->info.identity;
}

}  // namespace

// Zero can mean "no number" because Add accepts numbers from 1 up.
int CPortNumbers::NumberOf(std::string_view identity) const {
  const auto it = m_numberOf.find(std::string(identity));
  return it == m_numberOf.end() ? 0 : it->second;
}

bool CPortNumbers::IsTaken(int nPort) const { return m_taken.count(nPort) != 0; }

// Keeps the pairing one to one: a number or an identity already in use is refused and nothing
// changes. m_records, m_numberOf and m_taken describe the same pairs and must change together,
// here and in Remove. An empty stamp is allowed and means never seen.
bool CPortNumbers::Add(int nPort, std::string_view identity, std::string_view seen) {
  if (nPort < 1 || nPort > MAX_SERIAL_PORT_NUMBER || identity.empty()) return false;
  if (IsTaken(nPort) || NumberOf(identity) != 0 || (!seen.empty() && !IsSeenStamp(seen))) return false;
  m_records.push_back({nPort, std::string(identity), std::string(seen)});
  m_numberOf.emplace(std::string(identity), nPort);
  m_taken.insert(nPort);
  return true;
}

bool CPortNumbers::Remove(std::string_view identity) {
  auto it =
      std::find_if(m_records.begin(), m_records.end(), [&](const PortRecord& r) { return r.identity == identity; });
  if (it == m_records.end()) return false;
  m_taken.erase(it->nPort);
  m_numberOf.erase(it->identity);
  // Erased last, since the two lines above still read the record through the iterator.
  m_records.erase(it);
  return true;
}

// Returns true when a stamp was changed. With "2026-12-16T08:00:00Z" on record,
// "2026-12-16T21:10:58Z" changes nothing, while a stamp of another day, or an earlier time on the
// same day, replaces it.
bool CPortNumbers::SetSeen(std::string_view identity, std::string_view seen) {
  if (!IsSeenStamp(seen)) return false;
  for (PortRecord& r : m_records) {
    if (r.identity != identity || r.seen == seen) continue;
    // Once a day is enough to tell who was absent longest, and spares the
    // file a rewrite on every start.
    if (seen.compare(0, DAY_LENGTH, r.seen, 0, DAY_LENGTH) == 0 && r.seen <= seen) return false;
    r.seen = std::string(seen);
    return true;
  }
  return false;
}

// The set answers lookups and refuses duplicates; the vector keeps the order of marking, which
// ForgetOldestShared takes as age.
bool CPortNumbers::MarkShared(std::string_view identity) {
  if (identity.empty() || !m_sharedSet.emplace(identity).second) return false;
  m_shared.emplace_back(identity);
  return true;
}

bool CPortNumbers::IsShared(std::string_view identity) const { return m_sharedSet.count(std::string(identity)) != 0; }

void CPortNumbers::ForgetOldestShared(std::size_t n) {
  n = std::min(n, m_shared.size());
  // The set is cleared first, while the vector still holds the strings to look up.
  for (std::size_t i = 0; i < n; ++i) m_sharedSet.erase(m_shared[i]);
  m_shared.erase(m_shared.begin(), m_shared.begin() + static_cast<std::ptrdiff_t>(n));
}

std::string SeenStamp(std::int64_t nTime) {
  const auto t = static_cast<std::time_t>(nTime);
  std::tm utc = {};
  char text[32] = {};
  // A year of five digits makes the text 21 characters long, so it falls back to the epoch like a
  // failed conversion does.
  if (gmtime_r(&t, &utc) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) != STAMP_LENGTH) {
    return "1970-01-01T00:00:00Z";
  }
  return text;
}

// Checks the form alone: a "d" in FORM stands for a digit, any other character for itself. The
// fixed form is what lets stamps be compared as strings.
bool IsSeenStamp(std::string_view text) {
  constexpr std::string_view FORM = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != FORM.size()) return false;
  for (std::size_t i = 0; i < FORM.size(); ++i) {
    const bool bDigit = text[i] >= '0' && text[i] <= '9';
    if (FORM[i] == 'd' ? !bDigit : text[i] != FORM[i]) return false;
  }
  return true;
}

CPortNumbers ParsePortNumbers(std::string_view text) {
  FileLines lines;
  while (!text.empty()) {
    // Without a final newline, find returns npos and the rest of the text is the last line.
    const std::size_t end = std::min(text.find('\n'), text.size());
    ParseLine(text.substr(0, end), lines);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  // Stamps are applied once the whole text is read, when the numbers have their owners; a stamp
  // whose number has no device line is dropped. The loop walks a copy because SetSeen writes to
  // the records themselves.
  for (const PortRecord& r : std::vector<PortRecord>(lines.numbers.Records())) {
    if (auto it = lines.seen.find(r.nPort); it != lines.seen.end()) lines.numbers.SetSeen(r.identity, it->second);
  }
  return lines.numbers;
}

std::string FormatPortNumbers(const CPortNumbers& numbers) {
  std::vector<PortRecord> records = numbers.Records();
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.nPort < b.nPort; });
  std::string text = FILE_HEADER;
  for (const PortRecord& r : records) text += "COM" + std::to_string(r.nPort) + " " + r.identity + "\n";
  for (const PortRecord& r : records) {
    if (!r.seen.empty()) text += std::string(SEEN_WORD) + "COM" + std::to_string(r.nPort) + " " + r.seen + "\n";
  }
  // Written in the order of marking, not sorted, so that the oldest still come first after the
  // file is read back.
  for (const std::string& identity : numbers.Shared()) text += std::string(SHARED_WORD) + identity + "\n";
  return text;
}

std::size_t FitPortNumbers(CPortNumbers& numbers, std::size_t nMaxBytes) {
  std::size_t nDropped = 0;
  std::size_t nSize = FormatPortNumbers(numbers).size();
  // Shared identities first, as many at once as the excess asks for.
  std::size_t nShared = 0;
  // nCut adds up the exact bytes of each line: the word, the identity and the newline. With 1000
  // bytes, a limit of 970 and identities of 12 characters, each line frees 7 + 12 + 1 = 20, so two
  // are dropped and 960 remain.
  for (std::size_t nCut = 0; nSize - nCut > nMaxBytes && nShared < numbers.Shared().size(); ++nShared) {
    nCut += SHARED_WORD.size() + numbers.Shared()[nShared].size() + 1;
  }
  numbers.ForgetOldestShared(nShared);
  nDropped += nShared;
  nSize = FormatPortNumbers(numbers).size();
  while (nSize > nMaxBytes && !numbers.Records().empty()) {
    // The device absent longest: seen earliest (never seen first), then the
    // lowest number; an address is the user's own line, dropped last.
    const auto& records = numbers.Records();
    // "Less" here means dropped sooner: when just one of the two is a network address, the other
    // one goes first.
    const auto oldest = std::min_element(records.begin(), records.end(), [](const auto& a, const auto& b) {
      const bool bNetA = LooksLikeNetAddress(a.identity);
      const bool bNetB = LooksLikeNetAddress(b.identity);
      if (bNetA != bNetB) return bNetB;
      return a.seen != b.seen ? a.seen < b.seen : a.nPort < b.nPort;
    });
    numbers.Remove(std::string(oldest->identity));
    ++nDropped;
    // Measured anew each time, since a device may take a "seen" line with it as well as its own.
    nSize = FormatPortNumbers(numbers).size();
  }
  return nDropped;
}

std::vector<SerialPortInfo> NumberPorts(std::vector<SerialCandidate> comDir, std::vector<SerialCandidate> devices,
                                        CPortNumbers& known, const std::string& seen, NumberingChanges& changes) {
  std::set<int> taken;  // given in this call, the ports directory's included
  std::set<std::string> present;
  // Filled before any number is given, so that TakeFromAbsent cannot take the number of a device
  // that is still waiting its turn.
  for (const SerialCandidate& device : devices) present.insert(device.info.identity);
  std::vector<SerialPortInfo> ports;
  // ports receives a copy of the info, so its other fields must be set before this is called.
  auto assign = [&](SerialCandidate& c, int n, bool bNew) {
    c.info.nPort = n;
    taken.insert(n);
    ports.push_back(c.info);
    if (bNew && known.Add(n, c.info.identity, seen)) changes.given.push_back({n, c.info.identity, seen});
  };
  // Directory entries claim their numbers first and are not added to the records.
  for (SerialCandidate& entry : comDir) assign(entry, entry.nUsual, false);

  std::vector<SerialCandidate*> fresh;
  for (SerialCandidate& device : devices) {
    // An undecided device without a recorded number matches none of the branches below and is left
    // out of the result.
    const int n = known.NumberOf(device.info.identity);
    if (n != 0) known.SetSeen(device.info.identity, seen);
    if (n != 0 && taken.count(n) == 0) {
      assign(device, n, false);
    } else if (n != 0) {
      fresh.push_back(&device);  // the ports directory took its number
    } else if (!device.bUndecided) {
      // The usual number must be free in the records as well: if an absent device holds COM3, a
      // new device that would usually be COM3 waits for another.
      const bool bUsualFree = device.nUsual > 0 && !known.IsTaken(device.nUsual) && taken.count(device.nUsual) == 0;
      if (bUsualFree) {
        assign(device, device.nUsual, true);
      } else {
        fresh.push_back(&device);
      }
    }
  }
  std::sort(fresh.begin(), fresh.end(), IdentityOrder);
  for (SerialCandidate* device : fresh) {
    const bool bKeeps = known.NumberOf(device->info.identity) != 0;
    // A device that has a record never pushes out an absent one; if nothing is free, it is left
    // out of this call's list.
    int n = LowestFree(known, taken);
    if (n > MAX_SERIAL_PORT_NUMBER && !bKeeps)
      n = TakeFromAbsent(known, taken, present, device->info.identity, changes);
    if (n < 1 || n > MAX_SERIAL_PORT_NUMBER) continue;
    if (bKeeps) {
      // Held for this run only: the device keeps its own number for later.
      device->info.nKept = known.NumberOf(device->info.identity);
      assign(*device, n, false);
      changes.given.push_back({n, device->info.identity, seen});
    } else {
      assign(*device, n, true);
    }
  }
  std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.nPort < b.nPort; });
  return ports;
}
