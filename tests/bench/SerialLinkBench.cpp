// Round trips of a 140-byte frame and an 8-byte answer over a pseudo-terminal
// with an echoing peer: through the link (Write, writer, reader, WM_SERIAL_RX,
// ReadByte) against the same done directly on the descriptor. Then the link
// threads' processor time while the line is idle. Prints figures only.
// usage: bench_serial_link [idle-seconds [pause-ms]]; with a pause between
// round trips the processors fall idle in between, as they do while an
// update's bytes take their time on the line, and fewer round trips are made.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "BytePattern.h"
#include "ComFolder.h"
#include "CpuTime.h"
#include "PseudoTerminal.h"
#include "platform/loop/PollMessageLoop.h"
#include "platform/system/WakeEvent.h"
#include "serial/SerialLink.h"
#include "serial/SerialMessages.h"

namespace {

constexpr int ROUND_TRIPS = 2000;
constexpr int PAUSED_ROUND_TRIPS = 300;
constexpr std::size_t FRAME_BYTES = 140;
constexpr std::size_t ANSWER_BYTES = 8;

using Clock = std::chrono::steady_clock;

// Answers every whole frame with ANSWER_BYTES bytes until stopped.
void EchoPeer(int fd, const CWakeEvent& stop) {
  std::uint8_t buffer[4096];
  const std::vector<std::uint8_t> answer(ANSWER_BYTES, 0x06);
  std::size_t nPending = 0;
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {stop.Handle(), POLLIN, 0}};
    if (poll(p, 2, -1) <= 0) continue;
    if (p[1].revents != 0) return;
    const ssize_t r = read(fd, buffer, sizeof buffer);
    if (r <= 0) continue;
    nPending += static_cast<std::size_t>(r);
    for (; nPending >= FRAME_BYTES; nPending -= FRAME_BYTES) {
      [[maybe_unused]] const ssize_t w = write(fd, answer.data(), answer.size());
    }
  }
}

struct Figures {
  double dMedianUs;
  double dP10Us;  // where the machine's scheduling did not get in the way
  double dP99Us;
};

Figures Measure(const std::function<void()>& roundTrip, int nRoundTrips, int nPauseMs) {
  std::vector<double> us;
  us.reserve(static_cast<std::size_t>(nRoundTrips));
  for (int i = 0; i < nRoundTrips; ++i) {
    if (nPauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(nPauseMs));
    const auto start = Clock::now();
    roundTrip();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[us.size() / 10], us[us.size() * 99 / 100]};
}

void LinkRoundTrip(CSerialLink& link, CPollMessageLoop& loop, const std::vector<std::uint8_t>& frame) {
  link.Write(frame.data(), static_cast<int>(frame.size()));
  std::size_t nGot = 0;
  while (nGot < ANSWER_BYTES) {
    loop.WaitMessage();
    Message msg;
    std::uint8_t byte = 0;
    while (loop.PeekMessage(msg)) {
      while (msg.nMsg == WM_SERIAL_RX && link.ReadByte(byte)) ++nGot;
    }
  }
}

void DirectRoundTrip(int fd, const std::vector<std::uint8_t>& frame) {
  [[maybe_unused]] const ssize_t w = write(fd, frame.data(), frame.size());
  std::uint8_t buffer[64];
  std::size_t nGot = 0;
  while (nGot < ANSWER_BYTES) {
    pollfd p = {fd, POLLIN, 0};
    poll(&p, 1, -1);
    const ssize_t r = read(fd, buffer, sizeof buffer);
    if (r > 0) nGot += static_cast<std::size_t>(r);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int nIdleSeconds = argc > 1 ? std::atoi(argv[1]) : 10;
  const int nPauseMs = argc > 2 ? std::atoi(argv[2]) : 0;
  const int nRoundTrips = nPauseMs > 0 ? PAUSED_ROUND_TRIPS : ROUND_TRIPS;
  CPseudoTerminal pty;
  CComFolder com;
  com.MapPort(1, pty.Path());
  CWakeEvent stop;
  std::thread peer(EchoPeer, pty.Device(), std::cref(stop));
  const std::vector<std::uint8_t> frame = Pattern(FRAME_BYTES);

  CPollMessageLoop loop;
  CSerialLink link;
  if (!link.Open(&loop, 1, 57600, 'N', 8, 2, FLOW_NONE, EV_RXCHAR) || !link.StartThreads(3)) {
    std::fprintf(stderr, "bench_serial_link: the link did not open\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // past the threads' start-up purge
  const Figures viaLink = Measure([&] { LinkRoundTrip(link, loop, frame); }, nRoundTrips, nPauseMs);

  // Idle: the peer sleeps in poll; only the link's threads could run.
  const double dCpuBefore = ProcessCpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(nIdleSeconds));
  const double dIdleCpuMs = (ProcessCpuSeconds() - dCpuBefore) * 1000.0;
  link.Close();

  const std::string path = com.Dir() + "/com1";
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
  termios tio = {};
  tcgetattr(fd, &tio);
  cfmakeraw(&tio);
  tcsetattr(fd, TCSANOW, &tio);
  const Figures direct = Measure([&] { DirectRoundTrip(fd, frame); }, nRoundTrips, nPauseMs);
  close(fd);
  stop.Set();
  peer.join();

  std::printf("round trip of %zu + %zu bytes, %d times, %d ms apart (microseconds)\n", FRAME_BYTES, ANSWER_BYTES,
              nRoundTrips, nPauseMs);
  std::printf("  direct on the descriptor: median %8.1f  p10 %8.1f  p99 %8.1f\n", direct.dMedianUs, direct.dP10Us,
              direct.dP99Us);
  std::printf("  through the link:         median %8.1f  p10 %8.1f  p99 %8.1f\n", viaLink.dMedianUs, viaLink.dP10Us,
              viaLink.dP99Us);
  std::printf("  link / direct: median %.2f, p99 %.2f; the link adds %.1f us to the median (goal: under 100)\n",
              viaLink.dMedianUs / direct.dMedianUs, viaLink.dP99Us / direct.dP99Us,
              viaLink.dMedianUs - direct.dMedianUs);
  std::printf(
      "processor time while idle for %d s (the link's threads): %.2f ms "
      "(goal: under 10)\n",
      nIdleSeconds, dIdleCpuMs);
  return 0;
}
