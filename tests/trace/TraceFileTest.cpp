// The trace file opens only a regular file, never through a symbolic link
// anywhere on its path, never blocks on a FIFO, empties only a trace of
// this user's own, and stops with whole lines at its limit or a full disk.
#include "platform/files/TraceFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace {

constexpr uid_t NOBODY = 65534;

using TraceFileTest = TempFolderTest;

TEST_F(TraceFileTest, ReplacesOnlyATraceOrAnEmptyFileOfThisUsersOwn) {
  const std::string trace = std::string(TRACE_FILE_HEAD) + ", image KV-SAMPLE, times in seconds\n0.1 TX 00\n";
  const struct {
    std::string name;
    std::string content;
    bool bOthers;
    int nError;
  } cases[] = {
      {"old-trace.txt", trace, false, 0},
      {"empty.txt", "", false, 0},
      {"notes.csv", "a colleague's table\n", false, EEXIST},
      {"others-trace.txt", trace, true, EPERM},
      {"others-empty.txt", "", true, EPERM},
  };
  for (const auto& c : cases) {
    const std::string path = dir + "/" + c.name;
    std::ofstream(path) << c.content;
    if (c.bOthers) {
      if (geteuid() != 0) continue;  // only root can give a file away
      ASSERT_EQ(chown(path.c_str(), NOBODY, NOBODY), 0);
    }
    CTraceFile file;
    ASSERT_EQ(file.Open(path.c_str()), c.nError) << c.name;
    file.Write("line 1\n");
    file.Close();
    EXPECT_EQ(ReadFile(path), c.nError == 0 ? "line 1\n" : c.content) << c.name;
  }
  const std::string fresh = dir + "/new.txt";
  CTraceFile file;
  ASSERT_EQ(file.Open(fresh.c_str()), 0);
  file.Write("line 1\n");
  file.Close();
  EXPECT_EQ(ReadFile(fresh), "line 1\n");
}

TEST_F(TraceFileTest, RefusesWhatIsNotARegularFile) {
  for (const RefusedPlace& c : RefusedPlaces("trace.txt")) {
    CTraceFile file;
    EXPECT_EQ(file.Open(c.path.c_str()), c.nError) << c.path;
    EXPECT_FALSE(file.IsOpen()) << c.path;
  }
  EXPECT_EQ(ReadFile(Target()), "keep me\n");
}

// A colleague renames a folder of the path and puts a link to another
// user's folder in its place: the trace must not land there.
TEST_F(TraceFileTest, AFolderOfThePathSwappedForALinkIsRefused) {
  std::filesystem::create_directories(dir + "/victim");
  std::filesystem::create_directories(dir + "/shared/renamed");
  std::ofstream(dir + "/victim/trace.txt") << "keep me\n";
  std::filesystem::create_directory_symlink(dir + "/victim", dir + "/shared/day");
  for (const std::string& path : {dir + "/shared/day/trace.txt", dir + "/shared/day/../day/trace.txt"}) {
    CTraceFile file;
    EXPECT_EQ(file.Open(path.c_str()), ELOOP) << path;
  }
  EXPECT_EQ(ReadFile(dir + "/victim/trace.txt"), "keep me\n");
  // The walk itself takes relative paths and "..".
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir + "/shared/renamed");
  CTraceFile file;
  EXPECT_EQ(file.Open("../renamed/./trace.txt"), 0);
  std::filesystem::current_path(before);
  EXPECT_TRUE(std::filesystem::exists(dir + "/shared/renamed/trace.txt"));
}

// Lines of 100 bytes, numbered: whatever the file keeps must be whole lines
// in order.
std::string Line(int i) {
  std::string line = std::to_string(i) + " ";
  line.resize(99, 'x');
  return line + "\n";
}

void ExpectWholeLines(const std::string& text, const std::string& last) {
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(text.back(), '\n');
  std::size_t at = 0;
  for (int i = 0; at + 100 <= text.size() && text.compare(at, 100, Line(i)) == 0; ++i) at += 100;
  EXPECT_EQ(text.substr(at), last);
}

TEST_F(TraceFileTest, AtItsLimitTheTraceEndsWithWholeLinesAndSaysSoOnce) {
  const std::string path = dir + "/trace.txt";
  std::vector<std::string> notices;
  CTraceFile file;
  ASSERT_EQ(file.Open(path.c_str(), std::int64_t{1} << 20), 0);
  file.SetNotice([&](const std::string& line) { notices.push_back(line); });
  for (int i = 0; i < 20000; ++i) file.Write(Line(i));
  file.Close();
  const std::string text = ReadFile(path);
  EXPECT_LE(text.size(), std::size_t{1} << 20);
  EXPECT_GT(text.size(), (std::size_t{1} << 20) - 300);
  ExpectWholeLines(text, "# the trace ends here: it reached its limit of 1 MiB\n");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "the trace " + path + " reached its limit of 1 MiB and ends there; the update goes on.");
}

// A full disk, as a file-size limit gives it (its signal ignored, the write
// fails with EFBIG), in a child process of its own.
TEST_F(TraceFileTest, AFullDiskEndsTheTraceAtItsLastWholeLineAndIsSaidOnce) {
  const std::string path = dir + "/trace.txt";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {4050, 4050};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    int nNotices = 0;
    CTraceFile file;
    if (file.Open(path.c_str()) != 0) _exit(3);
    file.SetNotice([&](const std::string& line) {
      nNotices += line.find("cannot be written further (File too large)") != std::string::npos ? 1 : 100;
    });
    for (int i = 0; i < 100; ++i) file.Write(Line(i));
    _exit(nNotices);
  }
  int nStatus = 0;
  ASSERT_EQ(waitpid(child, &nStatus, 0), child);
  ASSERT_TRUE(WIFEXITED(nStatus));
  EXPECT_EQ(WEXITSTATUS(nStatus), 1);  // one notice, of the right kind
  const std::string text = ReadFile(path);
  EXPECT_EQ(text.size(), 4000u);
  ExpectWholeLines(text, "");
}

}  // namespace
