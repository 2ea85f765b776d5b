#include "log/UpdateLogLine.h"

#include <cstdio>
#include <ctime>

namespace {

constexpr std::string_view LINE_END = "\r\n";
constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD, for bytes that are not UTF-8
constexpr std::int64_t SECONDS_PER_DAY = 86400;

// The length of the UTF-8 sequence that starts at text[i] and its code
// point; 0 when the bytes there are not one (a stray continuation byte, an
// overlong form, a surrogate, a sequence cut short).
std::size_t Utf8Sequence(std::string_view text, std::size_t i, char32_t& cp) {
  const auto byte = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0U; };
  const unsigned b0 = byte(0);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t n = 0;
  unsigned lo = 0x80;  // the range the second byte must lie in
  unsigned hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    lo = b0 == 0xE0 ? 0xA0 : 0x80;
    hi = b0 == 0xED ? 0x9F : 0xBF;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    lo = b0 == 0xF0 ? 0x90 : 0x80;
    hi = b0 == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (byte(1) < lo || byte(1) > hi) return 0;
  cp = b0 & (0x7FU >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(k) & 0x3F);
  }
  return n;
}

bool IsControl(char32_t cp) { return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F); }

// Control characters as blanks, what is not UTF-8 as U+FFFD.
std::string ShownText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t n = Utf8Sequence(text, i, cp);
    if (n == 0) {
      shown += REPLACEMENT;
      ++i;
    } else if (IsControl(cp)) {
      shown += ' ';
      i += n;
    } else {
      shown.append(text.substr(i, n));
      i += n;
    }
  }
  return shown;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct CivilDate {
  std::int64_t y;
  int m;
  int d;
};

CivilDate CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

std::string Number(std::int64_t n) { return std::to_string(n); }
std::string NumberOrEmpty(int n) { return n > 0 ? std::to_string(n) : std::string(); }

std::string Hex(unsigned n, int nDigits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", nDigits, n);
  return text;
}

std::string Checksum(int n) { return n >= 0 ? Hex(static_cast<unsigned>(n), 4) : std::string(); }

std::string Seconds(std::int64_t nMs) {
  if (nMs < 0) nMs = 0;
  const std::int64_t nTenths = (nMs + 50) / 100;
  return Number(nTenths / 10) + "." + Number(nTenths % 10);
}

// The columns in their order: the header and every line come from this one
// table. The first six never hold a comma, so that a plain split on commas
// (awk -F,) finds them.
struct Column {
  const char* pszName;
  std::string (*value)(const AttemptRecord&);
};

constexpr Column COLUMNS[] = {
    {"time", [](const AttemptRecord& r) { return IsoTime(r.nStartSeconds, r.nUtcOffsetMinutes); }},
    {"duration_s", [](const AttemptRecord& r) { return Seconds(r.nDurationMs); }},
    {"host", [](const AttemptRecord& r) { return r.host; }},
    {"port", [](const AttemptRecord& r) { return r.nPort > 0 ? "COM" + Number(r.nPort) : std::string(); }},
    {"exit_status", [](const AttemptRecord& r) { return Number(r.nExitStatus); }},
    {"message", [](const AttemptRecord& r) { return NumberOrEmpty(r.nMessage); }},
    {"outcome", [](const AttemptRecord& r) { return r.outcome; }},
    {"version", [](const AttemptRecord& r) { return r.version; }},
    {"release", [](const AttemptRecord& r) { return r.release; }},
    {"kind", [](const AttemptRecord& r) { return Hex(r.nKind, 4); }},
    {"family", [](const AttemptRecord& r) { return r.family; }},
    {"options", [](const AttemptRecord& r) { return r.options; }},
    {"device_path", [](const AttemptRecord& r) { return r.devicePath; }},
    {"device_identity", [](const AttemptRecord& r) { return r.deviceIdentity; }},
    {"device_answer", [](const AttemptRecord& r) { return r.deviceAnswer; }},
    {"baud", [](const AttemptRecord& r) { return NumberOrEmpty(r.nBaud); }},
    {"records", [](const AttemptRecord& r) { return Number(r.nRecords); }},
    {"sendings", [](const AttemptRecord& r) { return Number(r.nSendings); }},
    {"resends", [](const AttemptRecord& r) { return Number(r.nResends); }},
    {"image_checksum", [](const AttemptRecord& r) { return Checksum(r.nImageChecksum); }},
    {"device_checksum", [](const AttemptRecord& r) { return Checksum(r.nDeviceChecksum); }},
    // Added at the end: scripts find the earlier columns by position.
    {"station", [](const AttemptRecord& r) { return r.station; }},
    {"operator", [](const AttemptRecord& r) { return r.operatorName; }},
};

}  // namespace

std::string UpdateLogHeader() {
  std::string line;
  for (const Column& column : COLUMNS) {
    if (!line.empty()) line += ',';
    line += column.pszName;
  }
  return line.append(LINE_END);
}

std::string UpdateLogLine(const AttemptRecord& record) {
  std::string line;
  bool bFirst = true;
  for (const Column& column : COLUMNS) {
    if (!bFirst) line += ',';
    bFirst = false;
    line += CsvField(column.value(record));
  }
  return line.append(LINE_END);
}

std::string CsvField(std::string_view text) {
  std::string shown = ShownText(text);
  // A spreadsheet runs a cell that begins so as a formula; a device's answer
  // or a file name must never do that.
  if (!shown.empty() && std::string_view("=+-@").find(shown.front()) != std::string_view::npos) {
    shown.insert(shown.begin(), '\'');
  }
  if (shown.find_first_of(",\"") == std::string::npos) return shown;
  std::string quoted = "\"";
  for (const char c : shown) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

std::string IsoTime(std::int64_t nSeconds, int nUtcOffsetMinutes) {
  const std::int64_t nLocal = nSeconds + std::int64_t{nUtcOffsetMinutes} * 60;
  const std::int64_t nDays = FloorDiv(nLocal, SECONDS_PER_DAY);
  const std::int64_t nOfDay = nLocal - nDays * SECONDS_PER_DAY;
  const CivilDate date = CivilFromDays(nDays);
  const int nOffset = nUtcOffsetMinutes < 0 ? -nUtcOffsetMinutes : nUtcOffsetMinutes;
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", static_cast<long long>(date.y), date.m,
                date.d, static_cast<int>(nOfDay / 3600), static_cast<int>(nOfDay / 60 % 60),
                static_cast<int>(nOfDay % 60), nUtcOffsetMinutes < 0 ? '-' : '+', nOffset / 60, nOffset % 60);
  return text;
}

int LocalUtcOffsetMinutes(std::int64_t nSeconds) {
  const auto t = static_cast<std::time_t>(nSeconds);
  // Read on the window's thread only, so the shared result of localtime is safe.
  const std::tm* pLocal = std::localtime(&t);
  if (pLocal == nullptr) return 0;
  const std::int64_t nLocal =
      DaysFromCivil(pLocal->tm_year + 1900, pLocal->tm_mon + 1, pLocal->tm_mday) * SECONDS_PER_DAY +
      std::int64_t{pLocal->tm_hour} * 3600 + std::int64_t{pLocal->tm_min} * 60 + pLocal->tm_sec;
  const std::int64_t nDiff = nLocal - nSeconds;
  return static_cast<int>(FloorDiv(nDiff + 30, 60));  // whole minutes; a leap second does not count
}
