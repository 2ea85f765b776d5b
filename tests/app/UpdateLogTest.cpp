// The update log as the program runs it: -log=FILE or KELVORA_UPDATE_LOG,
// one line per attempt with its exit status, and a log that cannot be
// written said once.
#include "app/UpdateLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ScriptedView.h"
#include "TempFolder.h"
#include "app/CommandLine.h"
#include "app/VersionText.h"

namespace {

class UpdateLogTest : public TempFolderTest {
 protected:
  static std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // One attempt as the session ends it.
  static void Attempt(CUpdateLog& log, UpdateOutcome outcome) {
    AttemptRecord record;
    record.nPort = 2;
    log.AttemptStarted();
    log.AttemptEnded(record, outcome);
  }
};

TEST_F(UpdateLogTest, EachAttemptAppendsALineWithTheExitStatusItGives) {
  const std::string path = dir + "/updates.csv";
  std::vector<std::string> told;
  CUpdateLog log(path, [&](const std::string& text) { told.push_back(text); });
  Attempt(log, UpdateOutcome::NoConnection);
  Attempt(log, UpdateOutcome::Success);
  const std::vector<std::string> lines = Lines(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("time,duration_s,host,port,exit_status,", 0), 0u);
  for (int i : {1, 2}) {
    std::istringstream fields(lines[static_cast<std::size_t>(i)]);
    std::vector<std::string> f;
    for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
    ASSERT_GE(f.size(), 8u);
    EXPECT_EQ(f[3], "COM2");
    EXPECT_EQ(f[4], i == 1 ? "2" : "0");
    EXPECT_EQ(f[7], ProgramVersion());
  }
  EXPECT_TRUE(told.empty());
}

// Station and operator come last, so that scripts that split the first
// columns by position still find them; the host stands in for a station.
TEST_F(UpdateLogTest, StationAndOperatorAreTheLastColumns) {
  struct Case {
    const char* pszLine;
    const char* pszStationEnv;
    const char* pszOperatorEnv;
    const char* pszStation;  // null: the host
    const char* pszOperator;
  };
  const Case cases[] = {
      {"", nullptr, nullptr, nullptr, ""},
      {"", "line-2", "jd", "line-2", "jd"},
      {"-station=L7 -operator=A.B", "line-2", "jd", "L7", "A.B"},
      {"\"-operator=Ann Lee\"", nullptr, "jd", nullptr, "Ann Lee"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = dir + "/who" + std::to_string(n++) + ".csv";
    const UpdateSettings settings = ParseCommandLine(c.pszLine);
    CUpdateLog log(path, nullptr);
    log.SetStation(UpdateLogSetting(settings.strStation, c.pszStationEnv));
    log.SetOperator(UpdateLogSetting(settings.strOperator, c.pszOperatorEnv));
    Attempt(log, UpdateOutcome::Success);
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(",device_checksum,station,operator\r"), std::string::npos) << lines[0];
    std::vector<std::string> f;
    std::istringstream fields(lines[1].substr(0, lines[1].size() - 1));  // without its CR
    for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
    if (lines[1].back() == '\r' && lines[1][lines[1].size() - 2] == ',') f.emplace_back();
    ASSERT_EQ(f.size(), 23u) << lines[1];
    EXPECT_EQ(f[21], c.pszStation != nullptr ? c.pszStation : f[2]) << c.pszLine;
    EXPECT_EQ(f[22], c.pszOperator) << c.pszLine;
  }
}

TEST_F(UpdateLogTest, ALogThatCannotBeWrittenIsSaidOnce) {
  std::vector<std::string> told;
  CUpdateLog log(dir, [&](const std::string& text) { told.push_back(text); });  // a folder
  Attempt(log, UpdateOutcome::Success);
  Attempt(log, UpdateOutcome::ProgrammingError);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("The update log " + dir + " cannot be written"), std::string::npos) << told[0];
  EXPECT_EQ(log.Failure(), told[0]);
}

// In the window the person sees the box, and standard error keeps the line
// for a script's log; each once, however many attempts fail to write.
TEST_F(UpdateLogTest, AFailureIsSaidInTheWindowAndOnStandardErrorOnce) {
  for (const bool bWindow : {true, false}) {
    CScriptedView view;
    std::vector<std::string> diagnosed;
    CUpdateLog log(
        dir, UpdateLogTell(bWindow ? &view : nullptr, [&](const std::string& text) { diagnosed.push_back(text); }));
    Attempt(log, UpdateOutcome::Success);
    Attempt(log, UpdateOutcome::NoConnection);
    ASSERT_EQ(diagnosed.size(), 1u);
    EXPECT_EQ(diagnosed[0], log.Failure());
    ASSERT_EQ(view.boxes.size(), bWindow ? 1u : 0u);
    if (bWindow) {
      EXPECT_EQ(view.boxes[0].text, log.Failure());
    }
  }
}

TEST(UpdateLogOption, TheCommandLineNamesTheLogElseTheEnvironment) {
  struct Case {
    const char* pszLine;
    const char* pszEnvironment;
    const char* pszPath;
  };
  const Case cases[] = {
      {"-com1", nullptr, ""},
      {"-com1 -log=/srv/kv/updates.csv", nullptr, "/srv/kv/updates.csv"},
      {"/LOG=a.csv -even", nullptr, "a.csv"},
      {"\"-log=/a b/c.csv\" -B", nullptr, "/a b/c.csv"},
      {"-log=a.csv -log=b.csv", nullptr, "b.csv"},
      {"-com1", "/var/log/kv.csv", "/var/log/kv.csv"},
      {"-log=mine.csv", "/var/log/kv.csv", "mine.csv"},
  };
  for (const Case& c : cases) {
    const UpdateSettings settings = ParseCommandLine(c.pszLine);
    EXPECT_EQ(UpdateLogSetting(settings.strLogFile, c.pszEnvironment), c.pszPath) << c.pszLine;
    EXPECT_FALSE(settings.bLogCut);
  }
  // A name that filled the token buffer may have lost its end: no log.
  const UpdateSettings cut = ParseCommandLine(("-log=" + std::string(TOKEN_BUFFER_SIZE, 'f')).c_str());
  EXPECT_TRUE(cut.bLogCut);
  EXPECT_EQ(cut.strLogFile, "");
}

}  // namespace
