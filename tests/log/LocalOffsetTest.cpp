// The log's local offset follows the process's time zone (TZ as POSIX
// systems read it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "log/UpdateLogLine.h"

namespace {

TEST(UpdateLogLine, TheLocalOffsetFollowsTheTimeZone) {
  const char* pszOld = std::getenv("TZ");
  const std::string old = pszOld != nullptr ? pszOld : "";
  struct Case {
    const char* pszZone;
    int nOffset;
  };
  // POSIX zones count west positive; the log counts east positive, as ISO 8601.
  const Case cases[] = {{"UTC0", 0}, {"KVT-05:30", 330}, {"KVW+03", -180}};
  for (const Case& c : cases) {
    setenv("TZ", c.pszZone, 1);
    tzset();
    EXPECT_EQ(LocalUtcOffsetMinutes(1772373909), c.nOffset) << c.pszZone;
  }
  if (pszOld != nullptr) {
    setenv("TZ", old.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
