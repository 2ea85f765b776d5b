// Every test keeps the port numbers of the code it runs in a state folder
// of its own (XDG_STATE_HOME), named after it, made fresh before it starts
// and removed after it, and none in the machine's shared folder: ctest runs
// the tests in parallel, and two tests on one file would meet in its
// numbers and its lock. Installed as the suite starts, for every suite
// that links it. POSIX.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace {

constexpr std::size_t MAX_NAME = 160;  // of a test's name in its folder's

class COwnStateFolder final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& info) override {
    std::string name = std::string(info.test_suite_name()) + "." + info.name();
    std::replace(name.begin(), name.end(), '/', '_');  // parameterized cases
    std::string dir = "/tmp/kelvora-state-" + name.substr(0, MAX_NAME) + "-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) {
      ADD_FAILURE() << "no state folder of its own for the test: " << dir;
      return;
    }
    m_dir = dir;
    m_savedState = Set("XDG_STATE_HOME", m_dir);
    m_savedShared = Set("KELVORA_SHARED_STATE_DIR", "");
  }

  void OnTestEnd(const ::testing::TestInfo& /*info*/) override {
    if (m_dir.empty()) return;
    Restore("XDG_STATE_HOME", m_savedState);
    Restore("KELVORA_SHARED_STATE_DIR", m_savedShared);
    std::error_code error;
    std::filesystem::remove_all(m_dir, error);
    m_dir.clear();
  }

 private:
  using Saved = std::optional<std::string>;

  static Saved Set(const char* pszName, const std::string& value) {
    const char* pszOld = getenv(pszName);
    Saved saved = pszOld != nullptr ? Saved(pszOld) : std::nullopt;
    setenv(pszName, value.c_str(), 1);
    return saved;
  }
  static void Restore(const char* pszName, const Saved& saved) {
    if (saved) {
      setenv(pszName, saved->c_str(), 1);
    } else {
      unsetenv(pszName);
    }
  }

  std::string m_dir;
  Saved m_savedState;
  Saved m_savedShared;
};

// gtest owns the listener once it is appended.
const bool g_bInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new COwnStateFolder);
  return true;
}();

}  // namespace
