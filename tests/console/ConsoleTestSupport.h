// Helpers of the console tests: a pipe that stands in for the terminal, and
// reading back what a view posted.
#pragma once

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/loop/MessageLoop.h"

#ifndef _WIN32
// Keys for a view: what a test writes comes out at ReadFd. A Windows console
// gives its keys as input events, which a pipe cannot stand in for.
class CKeyPipe {
 public:
  CKeyPipe() {
    if (pipe(m_fds) != 0) m_fds[0] = m_fds[1] = -1;
  }
  ~CKeyPipe() {
    CloseWrite();
    if (m_fds[0] >= 0) close(m_fds[0]);
  }
  CKeyPipe(const CKeyPipe&) = delete;
  CKeyPipe& operator=(const CKeyPipe&) = delete;

  int ReadFd() const { return m_fds[0]; }
  bool Write(std::string_view bytes) {
    return write(m_fds[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // The end of input, as a closed terminal gives it.
  void CloseWrite() {
    if (m_fds[1] >= 0) close(m_fds[1]);
    m_fds[1] = -1;
  }

 private:
  int m_fds[2];
};
#endif

// Takes every message waiting in loop, as short words: "Exit", "Next",
// "Return", "Escape", or the message number.
inline std::vector<std::string> TakePosted(IMessageLoop& loop) {
  std::vector<std::string> posted;
  Message msg;
  while (loop.PeekMessage(msg)) {
    if (msg.nMsg == WM_COMMAND && msg.wParam == static_cast<WPARAM>(IDCANCEL)) {
      posted.emplace_back("Exit");
    } else if (msg.nMsg == WM_COMMAND && msg.wParam == static_cast<WPARAM>(IDOK)) {
      posted.emplace_back("Next");
    } else if (msg.nMsg == WM_KEYDOWN && msg.wParam == VK_RETURN) {
      posted.emplace_back("Return");
    } else if (msg.nMsg == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
      posted.emplace_back("Escape");
    } else {
      posted.push_back(std::to_string(msg.nMsg));
    }
  }
  return posted;
}

namespace {

// Cases of a table print as their name, so that test listings stay readable.
template <class Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

}  // namespace

// Names the cases of a table by their name field.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
    return param.param.name;
  }
};
