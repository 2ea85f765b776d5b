// Appending to a log that several programs write at once: the header once,
// every line whole, a held lock waited for only so long, and nothing but a
// regular file written.
#include "platform/files/LogFile.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "TempFolder.h"

namespace {

constexpr const char* HEADER = "a,b\r\n";

class LogFileTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    path = dir + "/updates.csv";
  }
  std::string path;
};

TEST_F(LogFileTest, TheHeaderGoesOnlyIntoANewOrEmptyFile) {
  ASSERT_EQ(AppendLogLine(path.c_str(), HEADER, "1,2\r\n"), 0);
  ASSERT_EQ(AppendLogLine(path.c_str(), HEADER, "3,4\r\n"), 0);
  EXPECT_EQ(ReadFile(path), "a,b\r\n1,2\r\n3,4\r\n");

  const std::string empty = dir + "/empty.csv";
  std::ofstream{empty};
  ASSERT_EQ(AppendLogLine(empty.c_str(), HEADER, "1,2\r\n"), 0);
  EXPECT_EQ(ReadFile(empty), "a,b\r\n1,2\r\n");

  const std::string kept = dir + "/kept.csv";
  std::ofstream(kept) << "someone else's first line\r\n";
  ASSERT_EQ(AppendLogLine(kept.c_str(), HEADER, "1,2\r\n"), 0);
  EXPECT_EQ(ReadFile(kept), "someone else's first line\r\n1,2\r\n");
}

TEST_F(LogFileTest, OnlyARegularFileIsWrittenAndNeverThroughASymbolicLink) {
  for (const RefusedPlace& c : RefusedPlaces("updates.csv")) {
    EXPECT_EQ(AppendLogLine(c.path.c_str(), HEADER, "1,2\r\n"), c.nError) << c.path;
  }
  EXPECT_EQ(ReadFile(Target()), "keep me\n");
}

// A child process holds a lock until the parent lets it go (locks of
// fcntl belong to a process: this one could not block itself). A reader's
// lock on the log itself stops nobody; the writers' lock beside it, which
// only those who may write the log can take, is waited for only so long.
TEST_F(LogFileTest, AReadersLockStopsNobodyAndAWritersIsWaitedForOnlySoLong) {
  ASSERT_EQ(AppendLogLine(path.c_str(), HEADER, "1,2\r\n"), 0);
  const struct {
    std::string locked;
    short nType;
    int nError;
    std::string text;
  } cases[] = {
      {path, F_RDLCK, 0, "a,b\r\n1,2\r\n3,4\r\n"},
      {path + ".lock", F_WRLCK, ETIMEDOUT, "a,b\r\n1,2\r\n3,4\r\n"},
  };
  for (const auto& c : cases) {
    int locked[2];
    int release[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int fd = open(c.locked.c_str(), c.nType == F_RDLCK ? O_RDONLY : O_RDWR);
      struct flock lock {};
      lock.l_type = c.nType;
      lock.l_whence = SEEK_SET;
      const bool bLocked = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0;
      char ch = bLocked ? 'L' : 'E';
      if (write(locked[1], &ch, 1) != 1) _exit(1);
      if (read(release[0], &ch, 1) != 1) _exit(1);
      _exit(0);
    }
    char ch = 0;
    ASSERT_EQ(read(locked[0], &ch, 1), 1);
    ASSERT_EQ(ch, 'L') << c.locked;
    EXPECT_EQ(AppendLogLine(path.c_str(), HEADER, "3,4\r\n", 100), c.nError) << c.locked;
    ASSERT_EQ(write(release[1], "x", 1), 1);
    int nStatus = 0;
    waitpid(child, &nStatus, 0);
    if (c.nError != 0) {
      EXPECT_EQ(AppendLogLine(path.c_str(), HEADER, "3,4\r\n", 100), 0);
    }
    EXPECT_EQ(ReadFile(path), c.text) << c.locked;
    for (int fd : {locked[0], locked[1], release[0], release[1]}) close(fd);
    std::ofstream(path, std::ios::trunc) << "a,b\r\n1,2\r\n";
  }
}

// Four programs start on a log that does not exist yet, all at once, and
// append 200 long lines each: one header, 800 whole lines, none lost.
TEST_F(LogFileTest, FourProgramsAppendingAtOnceLeaveOneHeaderAndEveryLineWhole) {
  constexpr int PROGRAMS = 4;
  constexpr int LINES = 200;
  const std::string padding(2000, 'x');  // long lines: a split write would show
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  pid_t children[PROGRAMS];
  for (int k = 0; k < PROGRAMS; ++k) {
    children[k] = fork();
    ASSERT_GE(children[k], 0);
    if (children[k] != 0) continue;
    close(start[1]);
    char c = 0;
    if (read(start[0], &c, 1) != 0) _exit(2);  // all start when the pipe closes
    int nFailed = 0;
    for (int i = 0; i < LINES; ++i) {
      const std::string line = std::to_string(k) + "," + std::to_string(i) + "," + padding + "\r\n";
      if (AppendLogLine(path.c_str(), HEADER, line) != 0) ++nFailed;
    }
    _exit(nFailed == 0 ? 0 : 1);
  }
  close(start[0]);
  close(start[1]);
  for (pid_t child : children) {
    int nStatus = 0;
    ASSERT_EQ(waitpid(child, &nStatus, 0), child);
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
  }

  std::istringstream text(ReadFile(path));
  std::string line;
  ASSERT_TRUE(std::getline(text, line));
  EXPECT_EQ(line + "\n", HEADER);
  std::set<std::string> seen;
  int nLines = 0;
  while (std::getline(text, line)) {
    ++nLines;
    const std::size_t comma = line.find(',', line.find(',') + 1);
    ASSERT_NE(comma, std::string::npos) << "line " << nLines;
    EXPECT_EQ(line.substr(comma + 1), padding + "\r") << "line " << nLines;
    seen.insert(line.substr(0, comma));
  }
  EXPECT_EQ(nLines, PROGRAMS * LINES);
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(PROGRAMS * LINES));
}

// A shared folder: a group's setgid folder, where a colleague's file may
// lie beside the log, and a folder of the path may be swapped for a link.
TEST_F(LogFileTest, ANewLogIsTheGroupsToAppendToAndOnlyALogOfAnotherUserIsAppendedTo) {
  const mode_t nOldMask = umask(077);
  ASSERT_EQ(AppendLogLine(path.c_str(), HEADER, "1,2\r\n"), 0);
  umask(nOldMask);
  struct stat info = {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0664u);
  ASSERT_EQ(stat((path + ".lock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0660u);

  if (geteuid() != 0) GTEST_SKIP() << "only root can give files to another user";
  const std::string others = dir + "/others.csv";
  const std::string othersLog = dir + "/others-log.csv";
  std::ofstream(others) << "a colleague's table\r\n";
  std::ofstream(othersLog) << "a,b\r\n9,9\r\n";
  for (const std::string& file : {others, othersLog}) ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
  EXPECT_EQ(AppendLogLine(others.c_str(), HEADER, "1,2\r\n"), EPERM);
  EXPECT_EQ(ReadFile(others), "a colleague's table\r\n");
  EXPECT_EQ(AppendLogLine(othersLog.c_str(), HEADER, "1,2\r\n"), 0);
  EXPECT_EQ(ReadFile(othersLog), "a,b\r\n9,9\r\n1,2\r\n");
}

TEST_F(LogFileTest, AFolderOfThePathSwappedForALinkIsRefused) {
  std::filesystem::create_directories(dir + "/victim");
  std::ofstream(dir + "/victim/updates.csv") << "keep me\n";
  std::filesystem::create_directory_symlink(dir + "/victim", dir + "/day");
  EXPECT_EQ(AppendLogLine((dir + "/day/updates.csv").c_str(), HEADER, "1,2\r\n"), ELOOP);
  EXPECT_EQ(ReadFile(dir + "/victim/updates.csv"), "keep me\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/victim/updates.csv.lock"));
}

// Two users append to one log in a setgid folder of their group, while a
// third program holds a read lock on the log: every line arrives.
TEST_F(LogFileTest, TwoUsersAppendToOneLogWhileAReaderHoldsALock) {
  if (geteuid() != 0) GTEST_SKIP() << "two users need root to be made";
  constexpr gid_t GROUP = 65534;
  ASSERT_EQ(chown(dir.c_str(), 0, GROUP), 0);
  ASSERT_EQ(chmod(dir.c_str(), 02775), 0);
  ASSERT_EQ(AppendLogLine(path.c_str(), HEADER, "root,1\r\n"), 0);
  const int reader = open(path.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  // A lock of another process: ours would not stop ourselves.
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(reader, F_SETLK, &lock) != 0) _exit(1);
    pause();
    _exit(0);
  }
  // The holder has its lock once a write lock is refused.
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  for (int i = 0; i < 200 && (fcntl(reader, F_GETLK, &probe), probe.l_type == F_UNLCK); ++i) {
    probe.l_type = F_WRLCK;
    usleep(10000);
  }
  const pid_t user = fork();
  ASSERT_GE(user, 0);
  if (user == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(GROUP, GROUP, GROUP) != 0 || setresuid(65534, 65534, 65534) != 0) {
      _exit(2);
    }
    _exit(AppendLogLine(path.c_str(), HEADER, "nobody,1\r\n", 200) == 0 ? 0 : 3);
  }
  int nStatus = 0;
  ASSERT_EQ(waitpid(user, &nStatus, 0), user);
  EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << nStatus;
  EXPECT_EQ(AppendLogLine(path.c_str(), HEADER, "root,2\r\n", 200), 0);
  kill(holder, SIGTERM);
  waitpid(holder, &nStatus, 0);
  close(reader);
  EXPECT_EQ(ReadFile(path), "a,b\r\nroot,1\r\nnobody,1\r\nroot,2\r\n");
}

}  // namespace
