// The usage line names the program as it was started, so that a program
// installed under its release's name shows the name to type.
#include <gtest/gtest.h>

#include <string>

#include "app/HelpText.h"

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
