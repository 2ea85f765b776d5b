#include "tools/loader-sim/SimRun.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "tools/loader-sim/NetLine.h"
#include "tools/loader-sim/PtyLine.h"
#include "tools/loader-sim/Verdict.h"

namespace loadersim {

namespace {

// The program closes and reopens its port to change speed; a closed line
// ends the run only when it stays closed this long.
constexpr std::int64_t CLOSED_FOR_MS = 1500;
// While nobody has the line open, look for an opener this often.
constexpr std::int64_t IDLE_LOOK_US = 50000;
constexpr std::int64_t MAX_WAIT_US = 60000000;
constexpr std::int64_t NO_TIMEOUT = -1;

class CSignals {
 public:
  CSignals() {
    sigemptyset(&m_set);
    sigaddset(&m_set, SIGINT);
    sigaddset(&m_set, SIGTERM);
    sigprocmask(SIG_BLOCK, &m_set, nullptr);
    m_nFd = signalfd(-1, &m_set, SFD_CLOEXEC | SFD_NONBLOCK);
  }
  ~CSignals() {
    if (m_nFd >= 0) close(m_nFd);
    sigprocmask(SIG_UNBLOCK, &m_set, nullptr);
  }
  CSignals(const CSignals&) = delete;
  CSignals& operator=(const CSignals&) = delete;
  int Fd() const { return m_nFd; }

 private:
  sigset_t m_set{};
  int m_nFd = -1;
};

// Microseconds: the line's timing needs finer steps than a millisecond.
std::int64_t NowUs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

class CSimLoop {
 public:
  CSimLoop(const SimOptions& options, ISimLine& line, std::ostream& out)
      : m_options(options), m_line(line), m_out(out), m_device(options.device) {}

  void Run(int nSignalFd) {
    const auto start = m_start = std::chrono::steady_clock::now();
    for (;;) {
      const std::int64_t nNowUs = NowUs(start);
      const bool bIdle = m_line.Idle();
      // What the program wrote just before it closed the line (its closing
      // "Q") still reaches the device.
      if (bIdle) TakeReceived(nNowUs);
      if (bIdle ? Finished(nNowUs / 1000) : (m_nClosedSince = -1, false)) return;
      if (!bIdle) Serve(nNowUs);
      if (m_device.LineHungUp()) {
        m_out << "kelvora-loader-sim: the line hangs up\n";
        m_line.Close();
        return;
      }
      // Serving may have lost the client (or a new one came): wait as the line is now.
      if (Wait(m_line.Idle(), NowUs(start), nSignalFd)) {
        // Told to stop once the program has ended: its last bytes still count.
        if (m_line.Idle()) TakeReceived(NowUs(start));
        return;
      }
    }
  }

  const CLoaderDevice& Device() const { return m_device; }

  // From each answer's last byte written to the wake-up that finds the next
  // request's first byte: the program's own time plus the pseudo-terminal's
  // crossing both ways, apart from the bytes' time on the line.
  void PrintTurnaround(std::ostream& out) {
    if (m_turnaroundsUs.empty()) {
      out << "turnaround: no exchange\n";
      return;
    }
    std::sort(m_turnaroundsUs.begin(), m_turnaroundsUs.end());
    const auto at = [&](double dShare) {
      const auto nLast = static_cast<double>(m_turnaroundsUs.size() - 1);
      return static_cast<double>(m_turnaroundsUs[static_cast<std::size_t>(dShare * nLast)]) / 1000;
    };
    // The 10th percentile shows the program's own time where the machine's
    // scheduling spreads the median.
    char text[192];
    std::snprintf(text, sizeof text,
                  "turnaround: %zu exchanges, median %.3f ms, 10th percentile %.3f ms, 90th percentile %.3f ms\n",
                  m_turnaroundsUs.size(), at(0.5), at(0.1), at(0.9));
    out << text;
    if (m_latenessUs.empty()) return;
    // The emulator's own share of an exchange: how late its wake-ups wrote
    // an answer's last byte after the line would have delivered it.
    std::sort(m_latenessUs.begin(), m_latenessUs.end());
    const auto late = [&](double dShare) {
      const auto nLast = static_cast<double>(m_latenessUs.size() - 1);
      return static_cast<double>(m_latenessUs[static_cast<std::size_t>(dShare * nLast)]) / 1000;
    };
    std::snprintf(text, sizeof text,
                  "answer's last byte written late by the emulator: median %.3f ms, 90th percentile %.3f ms\n",
                  late(0.5), late(0.9));
    out << text;
  }

 private:
  bool Finished(std::int64_t nNow) {
    if (m_nClosedSince < 0) m_nClosedSince = nNow;
    // A device that an RTS pulse has still to switch on has not left: the
    // program may not have connected yet (a slow start, as under Wine).
    const bool bLeft = !m_device.InLoader() && nNow >= m_options.device.nPowerOnMs && !m_device.WaitsForRtsPulse();
    return nNow - m_nClosedSince >= CLOSED_FOR_MS && (m_device.WasWritten() || bLeft);
  }

  // The device hears bytes with the settings the program had set when it
  // sent them: the line's reads end where its settings change.
  void ApplySettings(std::int64_t nNowUs) {
    const LineSettings settings = m_line.Settings();
    if (settings == m_settings) return;
    LineSettings framing = settings;
    framing.bRts = m_settings.bRts;
    framing.bDtr = m_settings.bDtr;
    if (!(framing == m_settings)) {
      const char cParity = settings.cParity != 0 ? settings.cParity : m_options.device.cParity;
      m_device.SetLine(settings.nBaud, cParity, settings.nStopBits, settings.nDataBits);
      m_out << "kelvora-loader-sim: line " << settings.nBaud << " bit/s, " << settings.nStopBits << " stop bit(s)";
      if (settings.cParity != 0) m_out << ", " << settings.nDataBits << " data bits, parity " << settings.cParity;
      m_out << "; device at " << m_device.DeviceBaud() << " bit/s" << std::endl;
    }
    if (settings.bRts != m_settings.bRts) m_device.SetRts(nNowUs, settings.bRts);
    m_settings = settings;
  }

  void Serve(std::int64_t nNowUs) {
    ApplySettings(nNowUs);
    TakeReceived(nNowUs);
    m_tx.clear();
    m_device.TransmitUs(nNowUs, m_tx);
    if (m_tx.empty()) return;
    m_line.Write(m_tx.data(), m_tx.size());
    // The answer's last byte is out: the program's turn begins.
    if (m_device.NextTransmitUs() == std::numeric_limits<std::int64_t>::max()) {
      m_nAnswerEndUs = NowUs(m_start);
      m_latenessUs.push_back(std::max<std::int64_t>(m_nAnswerEndUs - m_device.LastTransmitDueUs(), 0));
    }
  }

  void TakeReceived(std::int64_t nNowUs) {
    for (LineRead read = m_line.Read(m_rx.data(), m_rx.size()); read.nBytes > 0 || read.bMore;
         read = m_line.Read(m_rx.data(), m_rx.size())) {
      ApplySettings(nNowUs);
      if (read.nBytes == 0) continue;
      if (m_nAnswerEndUs >= 0) {
        // Timed at the wake-up (nNowUs), not after the emulator's own calls
        // since: those are not the program's.
        m_turnaroundsUs.push_back(std::max<std::int64_t>(nNowUs - m_nAnswerEndUs, 0));
        m_nAnswerEndUs = -1;
      }
      m_device.ReceiveUs(nNowUs, m_rx.data(), read.nBytes);
    }
    ApplySettings(nNowUs);
  }

  // Sleeps until bytes arrive, the device has something due, or a signal;
  // true when a signal ends the run.
  bool Wait(bool bIdle, std::int64_t nNowUs, int nSignalFd) {
    const std::int64_t nNext = m_device.NextTransmitUs();
    std::int64_t nTimeoutUs = NO_TIMEOUT;
    if (nNext != std::numeric_limits<std::int64_t>::max()) {
      nTimeoutUs = std::clamp<std::int64_t>(nNext - nNowUs, 0, MAX_WAIT_US);
    }
    // While nobody has the line, look again after a while: for the end of the
    // run, and for an opener of a pseudo-terminal, which cannot be waited on.
    if (bIdle) nTimeoutUs = nTimeoutUs == NO_TIMEOUT ? IDLE_LOOK_US : std::min(nTimeoutUs, IDLE_LOOK_US);
    std::array<pollfd, 4> fds{};
    fds[0] = {nSignalFd, POLLIN, 0};
    const std::size_t nFds = 1 + m_line.PollFds(std::span(fds).subspan(1));
    const timespec timeout{static_cast<time_t>(nTimeoutUs / 1000000), static_cast<long>(nTimeoutUs % 1000000) * 1000};
    ppoll(fds.data(), nFds, nTimeoutUs == NO_TIMEOUT ? nullptr : &timeout, nullptr);
    if ((fds[0].revents & POLLIN) == 0) return false;
    signalfd_siginfo info{};
    return read(nSignalFd, &info, sizeof info) > 0;
  }

  const SimOptions& m_options;
  ISimLine& m_line;
  std::ostream& m_out;
  CLoaderDevice m_device;
  LineSettings m_settings{-1, -1, -1, 0, true, true};
  std::int64_t m_nClosedSince = -1;
  std::array<std::uint8_t, 4096> m_rx{};
  std::vector<std::uint8_t> m_tx;
  std::chrono::steady_clock::time_point m_start;
  std::int64_t m_nAnswerEndUs = -1;  // the last answer's end, until the next request begins
  std::vector<std::int64_t> m_turnaroundsUs;
  std::vector<std::int64_t> m_latenessUs;  // of each answer's last byte behind its due time
};

const std::string& ExpectedPath(const SimOptions& options) {
  return options.strExpect.empty() ? options.strExpectTable : options.strExpect;
}

// The release the flash should hold, from --expect or --expect-table; a table
// also tells the device every record's values. False when a file is refused.
bool LoadExpected(const SimOptions& options, SimOptions& effective, std::optional<mkimage::SparseMemory>& release,
                  std::ostream& err) {
  std::string error;
  if (!options.strExpect.empty()) {
    release = LoadRelease(options.strExpect, error);
  } else if (!options.strExpectTable.empty()) {
    const std::size_t nValues = (options.device.family == Family::Text ? TEXT_RECORD_BYTES : BINARY_RECORD_BYTES) + 2;
    if (const auto table = LoadReleaseTable(options.strExpectTable, nValues, error)) {
      for (const mkimage::TableRecord& record : *table)
        effective.device.expectedRecords[record.address] = record.values;
      release = TableMemory(*table);
    }
  } else {
    return true;
  }
  if (!release) {
    err << "kelvora-loader-sim: " << error << '\n';
    return false;
  }
  effective.device.expectedFlash = ReleaseFlash(*release);
  return true;
}

int Verdict(const SimOptions& options, const CLoaderDevice& device, const std::optional<mkimage::SparseMemory>& release,
            std::ostream& out, std::ostream& err) {
  int nStatus = 0;
  if (release) {
    const int nAt = FirstDifference(device.Flash(), *release);
    if (nAt < 0) {
      out << "verdict: match: the flash holds " << ExpectedPath(options) << '\n';
    } else {
      char text[32];
      std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(nAt));
      out << "verdict: differs: the flash differs from " << ExpectedPath(options) << " first at " << text << '\n';
      nStatus = options.bExpectMatch ? EXIT_MISMATCH : 0;
    }
  } else {
    out << "verdict: " << (device.WasWritten() ? "written" : "not written") << " (no --expect to compare with)\n";
  }
  if (device.ReservedHits() > 0) {
    out << "reserved range: " << device.ReservedHits() << " records or blocks reached into it\n";
  }
  // The text family's closing "Q" sends the device on to its firmware.
  const char* pszLoader = device.LeftLoader() ? "left its loader on \"Q\""
                          : device.InLoader() ? "still in its loader"
                                              : "never switched on";
  out << "device " << pszLoader << '\n';
  std::string error;
  if (!options.strFlashOut.empty() && !WriteFlashFile(options.strFlashOut, device.Flash(), error)) {
    err << "kelvora-loader-sim: " << error << '\n';
    return nStatus != 0 ? nStatus : EXIT_MISMATCH;
  }
  return nStatus;
}

// The server's port starts as the device's own: a client that sets nothing
// (or a raw TCP line, whose port the client cannot set) talks at its speed.
NetLineOptions NetOptions(const SimOptions& options) {
  NetLineOptions net;
  net.address = options.listen;
  const DeviceOptions& device = options.device;
  net.initial.nBaud = device.nBaud != 0 ? device.nBaud : (device.bLumatra ? 38400 : 9600);
  net.initial.cParity = device.cParity;
  net.bRefuseComPort = options.bRefuseComPort;
  net.nDropAfterBytes = options.nDropAfterBytes;
  return net;
}

// Written whole under another name first: a script that waits for the file
// never reads half an address.
bool WriteListenFile(const std::string& strPath, const std::string& strUrl, std::string& error) {
  if (strPath.empty()) return true;
  const std::string temporary = strPath + ".new";
  std::ofstream(temporary) << strUrl << '\n';
  std::error_code ec;
  std::filesystem::rename(temporary, strPath, ec);
  if (ec) {
    error = "cannot write " + strPath + ": " + ec.message() + "; check --listen-file";
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

void PrintNetCounts(const CNetLine& line, std::ostream& out) {
  const NetLineCounts& c = line.Counts();
  out << "network: " << c.nClients << " client(s), " << c.nTurnedAway << " turned away; " << c.nBytesIn
      << " bytes to the device (" << c.nIacIn << " of them 0xFF), " << c.nBytesOut << " bytes from it (" << c.nIacOut
      << " of them 0xFF)\n";
  if (line.Rfc2217()) line.Server().PrintSummary(out);
}

}  // namespace

int RunSim(const SimOptions& options, std::ostream& out, std::ostream& err) {
  std::optional<mkimage::SparseMemory> release;
  SimOptions effective = options;
  if (!LoadExpected(options, effective, release, err)) return EXIT_USAGE;
  // Paced bytes are due to the microsecond; the default timer slack (50 us)
  // would make every answer late by that much.
  prctl(PR_SET_TIMERSLACK, 1UL);
  const CSignals signals;  // blocked until the verdict is out
  std::unique_ptr<CPtyLine> pty;
  std::unique_ptr<CNetLine> net;
  ISimLine* pLine = nullptr;
  std::string error;
  if (options.bListen) {
    net = std::make_unique<CNetLine>(NetOptions(options), out);
    if (!net->Listen(error) || !WriteListenFile(options.strListenFile, net->Url(), error)) {
      err << "kelvora-loader-sim: " << error << '\n';
      return EXIT_MISMATCH;
    }
    out << "kelvora-loader-sim: listening on " << net->Url() << std::endl;
    pLine = net.get();
  } else {
    pty = std::make_unique<CPtyLine>();
    if (!pty->Open(options.strComDir, options.nCom, error)) {
      err << "kelvora-loader-sim: " << error << '\n';
      return EXIT_MISMATCH;
    }
    out << "kelvora-loader-sim: com" << options.nCom << " is " << pty->LinkPath() << std::endl;
    pLine = pty.get();
  }
  CSimLoop loop(effective, *pLine, out);
  loop.Run(signals.Fd());
  pLine->Close();
  if (net) PrintNetCounts(*net, out);
  if (options.bTurnaround) loop.PrintTurnaround(out);
  return Verdict(options, loop.Device(), release, out, err);
}

}  // namespace loadersim
