// The usage line names the program as it was started, so that a program
// installed under its release's name shows the name to type.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/HelpText.h"
#include "app/SystemStart.h"

namespace {

std::string UsageLine(const char* pszProgram) {
  const std::string text = HelpText(pszProgram);
  return text.substr(0, text.find('\n'));
}

TEST(HelpTextTest, UsageLineNamesTheProgramWithoutItsFolder) {
  struct Case {
    const char* pszProgram;
    const char* pszExpected;
  };
  const Case cases[] = {
      {"/usr/bin/kelvora-update-rel-1.2.3", "Usage: kelvora-update-rel-1.2.3 [options]"},
      {"kelvora-update", "Usage: kelvora-update [options]"},
      // The name to type on Windows needs no ".exe".
      {"C:\\kv\\kelvora-update.exe", "Usage: kelvora-update [options]"},
      {"C:\\KV\\KELVORA-UPDATE-R2.EXE", "Usage: KELVORA-UPDATE-R2 [options]"},
      {".exe", "Usage: .exe [options]"},
      {"", "Usage: kelvora-update [options]"},
      {nullptr, "Usage: kelvora-update [options]"},
      {"odd/", "Usage: kelvora-update [options]"},
  };
  for (const Case& c : cases) EXPECT_EQ(UsageLine(c.pszProgram), c.pszExpected);
}

}  // namespace

namespace {

// -help speaks of the ports of the system it runs on: Windows numbers its
// own ports and keeps network ports in the user's ports file; Linux numbers
// the devices itself. The example line of the log shows that system's
// device path, and every line of the log's example has the header's columns.
TEST(HelpTextTest, PortsParagraphAndLogExampleOfThisSystem) {
  const std::string text = HelpText("kelvora-update");
#ifdef _WIN32
  EXPECT_NE(text.find("%LOCALAPPDATA%\\kelvora\\ports"), std::string::npos);
  EXPECT_NE(text.find("registry"), std::string::npos);
  EXPECT_EQ(text.find("/dev/"), std::string::npos);
#else
  EXPECT_NE(text.find("KELVORA_COM_DIR"), std::string::npos);
  EXPECT_EQ(text.find("LOCALAPPDATA"), std::string::npos);
#endif
  EXPECT_NE(text.find("rfc2217://"), std::string::npos);
  const std::string example = SystemLogExample();
  EXPECT_EQ(std::count(example.begin(), example.end(), ','), 22);  // 23 columns
  EXPECT_NE(text.find(example), std::string::npos);
}

}  // namespace
