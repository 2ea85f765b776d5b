// The update log's lines: one CSV line per attempt that a spreadsheet and a
// plain split on commas read as meant, whatever a device or a file name holds.
#include "log/UpdateLogLine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Fields of one CSV line as RFC 4180 reads them; the line ends in CR LF.
std::vector<std::string> ReadCsvLine(const std::string& line) {
  std::vector<std::string> fields(1);
  bool bQuoted = false;
  for (std::size_t i = 0; i + 2 < line.size(); ++i) {
    const char c = line[i];
    if (bQuoted) {
      if (c == '"' && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        bQuoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      bQuoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

AttemptRecord ExampleRecord() {
  AttemptRecord r;
  r.nStartSeconds = 1772373909;  // 2026-03-01 14:05:09 UTC
  r.nUtcOffsetMinutes = 60;
  r.nDurationMs = 41234;
  r.host = "pc-17";
  r.nPort = 3;
  r.nExitStatus = 0;
  r.nMessage = 44019;
  r.outcome = "Update was succesful.";
  r.version = "0.1.0";
  r.release = "KV-SAMPLE";
  r.nKind = 0xD723;
  r.family = "binary";
  r.options = "mega128";
  r.devicePath = "/dev/ttyUSB0";
  r.deviceIdentity = "usb:0403:6001:sn=A50285BI:if=00";
  r.deviceAnswer = "0x20 0x1A";
  r.nBaud = 9600;
  r.nRecords = 324;
  r.nSendings = 327;
  r.nResends = 3;
  r.station = "line-2";
  r.operatorName = "J. Doe";
  return r;
}

TEST(UpdateLogLine, HeaderAndLineHaveTheColumnsInOrder) {
  EXPECT_EQ(UpdateLogHeader(),
            "time,duration_s,host,port,exit_status,message,outcome,version,release,kind,family,options,device_path,"
            "device_identity,device_answer,baud,records,sendings,resends,image_checksum,device_checksum,station,"
            "operator\r\n");
  EXPECT_EQ(UpdateLogLine(ExampleRecord()),
            "2026-03-01T15:05:09+01:00,41.2,pc-17,COM3,0,44019,Update was succesful.,0.1.0,KV-SAMPLE,0xD723,"
            "binary,mega128,/dev/ttyUSB0,usb:0403:6001:sn=A50285BI:if=00,0x20 0x1A,9600,324,327,3,,,line-2,J. Doe\r\n");

  AttemptRecord text = ExampleRecord();
  text.family = "text";
  text.nImageChecksum = 0x1A2B;
  text.nDeviceChecksum = 0x0F;
  text.nPort = 0;  // never chosen
  text.nBaud = 0;
  text.nMessage = 0;
  const std::vector<std::string> fields = ReadCsvLine(UpdateLogLine(text));
  ASSERT_EQ(fields.size(), 23U);
  EXPECT_EQ(fields[3], "");
  EXPECT_EQ(fields[5], "");
  EXPECT_EQ(fields[15], "");
  EXPECT_EQ(fields[19], "0x1A2B");
  EXPECT_EQ(fields[20], "0x000F");
}

TEST(UpdateLogLine, FieldsAreQuotedAndCleanedAsNeeded) {
  struct Case {
    const char* pszText;
    const char* pszField;
  };
  const Case cases[] = {
      {"", ""},
      {"F3231015", "F3231015"},
      {"Invalid address configuration, please contact", "\"Invalid address configuration, please contact\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"F32\r\n31", "F32  31"},                                  // a line break never ends the line
      {"\x01\t\x1B[2J\x7F", "   [2J "},                          // nor does any other control character act
      {"a\xC2\x85z", "a z"},                                     // C1 control (NEL) as well
      {"\xC2\xB5s \xE2\x82\xAC", "\xC2\xB5s \xE2\x82\xAC"},      // UTF-8 stays
      {"\xB5", "\xEF\xBF\xBD"},                                  // a Latin-1 byte is not UTF-8
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // cut short
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong '/'
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},       // never a formula
      {"+49 30", "'+49 30"},
      {"-1", "'-1"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\t=1", " =1"},  // a blank first: text to a spreadsheet
  };
  for (const Case& c : cases) EXPECT_EQ(CsvField(c.pszText), c.pszField) << c.pszText;
}

TEST(UpdateLogLine, WhateverTheFieldsHoldTheLineIsOneLineOfAllColumns) {
  AttemptRecord r = ExampleRecord();
  const char HOSTILE[] = "a,\"b\"\r\nc\x00\xFF=d";
  const std::string hostile(HOSTILE, sizeof HOSTILE - 1);
  for (std::string* p : {&r.host, &r.outcome, &r.release, &r.options, &r.devicePath, &r.deviceIdentity, &r.deviceAnswer,
                         &r.station, &r.operatorName}) {
    *p = hostile;
  }
  const std::string line = UpdateLogLine(r);
  EXPECT_EQ(line.find_first_of("\r\n"), line.size() - 2);
  const std::vector<std::string> fields = ReadCsvLine(line);
  ASSERT_EQ(fields.size(), 23U);
  EXPECT_EQ(fields[14], "a,\"b\"  c \xEF\xBF\xBD=d");
  EXPECT_EQ(fields[22], fields[14]);
}

TEST(UpdateLogLine, TimesCarryTheirOffset) {
  struct Case {
    std::int64_t nSeconds;
    int nOffset;
    const char* pszTime;
  };
  const Case cases[] = {
      {0, 0, "1970-01-01T00:00:00+00:00"},
      {1772373909, 60, "2026-03-01T15:05:09+01:00"},
      {1709249400, 60, "2024-03-01T00:30:00+01:00"},  // 2024-02-29 23:30 UTC
      {1709249400, -300, "2024-02-29T18:30:00-05:00"},
      {1767225599, 330, "2026-01-01T05:29:59+05:30"},  // 2025-12-31 23:59:59 UTC
      {1767225599, -90, "2025-12-31T22:29:59-01:30"},
  };
  for (const Case& c : cases) EXPECT_EQ(IsoTime(c.nSeconds, c.nOffset), c.pszTime);
}

}  // namespace
