// The update log's file on Windows (Wine's, in the test run): the header
// once, lines appended, a lock that another handle holds waited for only so
// long, and only a plain file written.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/files/LogFile.h"

#include "platform/system/Win32.h"

namespace {

class Win32LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char szTemp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathA(MAX_PATH, szTemp), 0u);
    m_dir = std::string(szTemp) + "kelvora-log-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(m_dir.c_str(), nullptr);
    m_path = m_dir + "\\updates.csv";
    DeleteFileA(m_path.c_str());
  }
  void TearDown() override {
    DeleteFileA(m_path.c_str());
    RemoveDirectoryA(m_dir.c_str());
  }
  std::string Read() const {
    std::ifstream in(m_path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string m_dir;
  std::string m_path;
};

TEST_F(Win32LogFileTest, TheHeaderOnceThenEveryLineAtTheEnd) {
  ASSERT_EQ(AppendLogLine(m_path.c_str(), "a,b\r\n", "1,2\r\n"), 0);
  ASSERT_EQ(AppendLogLine(m_path.c_str(), "a,b\r\n", "3,4\r\n"), 0);
  EXPECT_EQ(Read(), "a,b\r\n1,2\r\n3,4\r\n");
  EXPECT_EQ(AppendLogLine(m_dir.c_str(), "a,b\r\n", "1,2\r\n"), EACCES) << "a folder";
  EXPECT_NE(AppendLogLine("NUL", "a,b\r\n", "1,2\r\n"), 0) << "a device";
}

// Locks of LockFileEx belong to a handle: a second handle of this process
// stands for another program.
TEST_F(Win32LogFileTest, AHeldLockIsWaitedForOnlySoLong) {
  ASSERT_EQ(AppendLogLine(m_path.c_str(), "a,b\r\n", "1,2\r\n"), 0);
  const HANDLE h = CreateFileA(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  OVERLAPPED at = {};
  ASSERT_TRUE(LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at));
  EXPECT_EQ(AppendLogLine(m_path.c_str(), "a,b\r\n", "3,4\r\n", 100), ETIMEDOUT);
  UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &at);
  CloseHandle(h);
  EXPECT_EQ(AppendLogLine(m_path.c_str(), "a,b\r\n", "3,4\r\n", 100), 0);
  EXPECT_EQ(Read(), "a,b\r\n1,2\r\n3,4\r\n");
}

}  // namespace
