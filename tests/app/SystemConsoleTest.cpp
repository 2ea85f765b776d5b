// The system console among explicit ports: the console device, the first
// virtual terminal, and the ttys the kernel console is on. POSIX.
#include <gtest/gtest.h>

#include <fstream>

#include "TempFolder.h"
#include "ports/machine/PortPath.h"

namespace {

class SystemConsoleTest : public TempFolderTest {};

TEST_F(SystemConsoleTest, ConsoleDevicesAndTheKernelConsolesTtys) {
  std::filesystem::create_directories(dir + "/sys/class/tty/console");
  std::filesystem::create_directories(dir + "/proc");
  std::ofstream(dir + "/sys/class/tty/console/active") << "tty0 ttyS1\n";
  std::ofstream(dir + "/proc/consoles") << "ttyS2                -W- (EC p a)    4:66\n";
  const struct {
    const char* pszPath;
    bool bConsole;
  } cases[] = {
      {"/dev/console", true}, {"/dev/tty0", true},     {"/dev/ttyS1", true}, {"/dev/ttyS2", true},
      {"/dev/ttyS0", false},  {"/dev/ttyUSB0", false}, {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSystemConsolePath(c.pszPath, dir + "/sys", dir + "/proc"), c.bConsole) << c.pszPath;
  }
}

// A link to the console is the console.
TEST_F(SystemConsoleTest, ALinkIsJudgedByWhereItLeads) {
  std::filesystem::create_directories(dir + "/proc");
  std::filesystem::create_symlink("/dev/console", dir + "/com1");
  EXPECT_TRUE(IsSystemConsolePath(dir + "/com1", dir + "/sys", dir + "/proc"));
  std::filesystem::create_symlink("/dev/null", dir + "/com2");
  EXPECT_FALSE(IsSystemConsolePath(dir + "/com2", dir + "/sys", dir + "/proc"));
}

}  // namespace
