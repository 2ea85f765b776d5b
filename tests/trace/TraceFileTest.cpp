// The trace file opens only a regular file, never through a symbolic link,
// and never blocks on a FIFO.
#include "platform/TraceFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class TraceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelvora-trace-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string dir;
};

TEST_F(TraceFileTest, CreatesOrEmptiesARegularFile) {
  const std::string path = dir + "/trace.txt";
  std::ofstream(path) << "old content that is longer\n";
  CTraceFile file;
  ASSERT_EQ(file.Open(path.c_str()), 0);
  file.Write("line 1\n");
  file.Write("line 2\n");
  file.Close();
  EXPECT_EQ(Read(path), "line 1\nline 2\n");
}

TEST_F(TraceFileTest, RefusesWhatIsNotARegularFile) {
  const std::string target = dir + "/target.txt";
  std::ofstream(target) << "keep me\n";
  ASSERT_EQ(symlink(target.c_str(), (dir + "/link").c_str()), 0);
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    int nError;
  };
  const Case cases[] = {
      {dir + "/link", ELOOP},
      {dir + "/fifo", ENXIO},  // no reader: an ordinary open would block here
      {dir, EISDIR},
      {dir + "/missing/trace.txt", ENOENT},
  };
  for (const Case& c : cases) {
    CTraceFile file;
    EXPECT_EQ(file.Open(c.path.c_str()), c.nError) << c.path;
    EXPECT_FALSE(file.IsOpen()) << c.path;
  }
  EXPECT_EQ(Read(target), "keep me\n");
}

}  // namespace
