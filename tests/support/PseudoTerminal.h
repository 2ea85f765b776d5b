// A pseudo-terminal whose master side the test keeps and plays the device
// on, as the emulator or a network serial bridge does: its terminal side
// (Path()) stands in for a serial port. POSIX.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class CPseudoTerminal {
 public:
  // The master does not block: the device's side waits in poll.
  CPseudoTerminal() {
    m_nDevice = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_nDevice >= 0 && grantpt(m_nDevice) == 0 && unlockpt(m_nDevice) == 0) m_path = ptsname(m_nDevice);
  }
  ~CPseudoTerminal() {
    CloseDevice();
    if (m_nTerminal >= 0) close(m_nTerminal);
  }
  CPseudoTerminal(const CPseudoTerminal&) = delete;
  CPseudoTerminal& operator=(const CPseudoTerminal&) = delete;

  // Empty when no pseudo-terminal could be made.
  const std::string& Path() const { return m_path; }
  // The master: the device's end of the line.
  int Device() const { return m_nDevice; }
  // The device goes away: the terminal side hangs up.
  void CloseDevice() {
    if (m_nDevice >= 0) close(m_nDevice);
    m_nDevice = -1;
  }

  // The test's own descriptor of the terminal side (it does not block),
  // opened on the first call. A port that the test holds this way is held
  // by the test's process: ask only where that does not matter.
  int Terminal() {
    if (m_nTerminal < 0 && !m_path.empty()) m_nTerminal = open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    return m_nTerminal;
  }

  // The device sends all of data.
  void Send(const std::vector<std::uint8_t>& data) const {
    std::size_t nDone = 0;
    while (nDone < data.size()) {
      const ssize_t r = write(m_nDevice, data.data() + nDone, data.size() - nDone);
      if (r > 0) nDone += static_cast<std::size_t>(r);
      if (r < 0) WaitFor(POLLOUT, 1000);
    }
  }
  // The device receives up to n bytes, waiting at most nTimeoutMs in all.
  std::vector<std::uint8_t> Receive(std::size_t n, int nTimeoutMs = 5000) const {
    std::vector<std::uint8_t> data;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    std::uint8_t buffer[4096];
    while (data.size() < n && std::chrono::steady_clock::now() < end) {
      const ssize_t r = read(m_nDevice, buffer, std::min(sizeof buffer, n - data.size()));
      if (r > 0) data.insert(data.end(), buffer, buffer + r);
      if (r <= 0) WaitFor(POLLIN, 50);
    }
    return data;
  }
  // Fills the line from the test's own terminal descriptor until it takes
  // no more, so that a writer on the terminal side can send nothing until
  // the device reads; the kernel moves bytes on behind our back, so until a
  // round takes none.
  void FillLine() {
    const int fd = Terminal();
    const std::uint8_t byte = 0;
    std::vector<std::uint8_t> block(4096);
    for (bool bTook = true; bTook;) {
      bTook = false;
      while (write(fd, block.data(), block.size()) > 0) bTook = true;
      while (write(fd, &byte, 1) > 0) bTook = true;
      usleep(20000);
    }
  }

 private:
  void WaitFor(short nEvents, int nTimeoutMs) const {
    pollfd fd = {m_nDevice, nEvents, 0};
    poll(&fd, 1, nTimeoutMs);
  }

  int m_nDevice = -1;
  int m_nTerminal = -1;
  std::string m_path;
};
