// The update log's lines: CSV as spreadsheets read it (RFC 4180), UTF-8, one
// line per attempt, every line ending in CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "log/AttemptRecord.h"

// The first line of a new log: the names of the columns.
std::string UpdateLogHeader();

// One attempt's line.
std::string UpdateLogLine(const AttemptRecord& record);

// One field as it stands in a line: control characters become blanks, bytes
// that are not UTF-8 become U+FFFD, a field that a spreadsheet would take
// for a formula gets a leading apostrophe, and a field holding a comma or a
// double quote is quoted.
std::string CsvField(std::string_view text);

// ISO 8601 with the offset, as 2026-03-01T14:05:09+01:00.
std::string IsoTime(std::int64_t nSeconds, int nUtcOffsetMinutes);

// The local time zone's offset from UTC at that moment, in minutes.
int LocalUtcOffsetMinutes(std::int64_t nSeconds);
