// Throughput of the window's receive path (dispatcher and parser step) for
// each family over a random stream and over a stream of valid replies, and
// the allocations made per frame (goal: none). Prints figures only.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>

#include "FakeLink.h"
#include "ScriptedView.h"
#include "ports/PortTable.h"
#include "protocol/BinaryFrame.h"
#include "protocol/TextFrame.h"
#include "session/UpdateDlg.h"
#include "tests/support/VirtualMessageLoop.h"

namespace {
std::size_t g_nAllocations = 0;
}

// None of them inlined: GCC 12 would otherwise pair the malloc() or free()
// inside with the new- or delete-expression that called it
// (-Wmismatched-new-delete).
[[gnu::noinline]] void* operator new(std::size_t n) {
  ++g_nAllocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr std::size_t STREAM_BYTES = 16 << 20;
constexpr std::size_t CHUNK_BYTES = 4096;  // bytes per WM_SERIAL_RX

const std::uint16_t RECORD[1 + TEXT_RECORD_DATA] = {};
const FirmwareImage IMAGE{"BENCH", IMAGE_KIND_TEXT, 0, 1, RECORD};

std::vector<std::uint8_t> ValidStream(bool bBinary, std::size_t& nFrames) {
  std::vector<std::uint8_t> stream;
  std::uint8_t frame[BINARY_FRAME_MAX];
  nFrames = 0;
  while (stream.size() < STREAM_BYTES) {
    int n = 0;
    if (bBinary) {
      BinaryPacket ack{4, {0x01, 0x02, 0x0D, static_cast<std::uint8_t>(nFrames & 1)}};
      n = BuildBinaryFrame(BF_REPLY, ack, frame);
    } else {
      n = BuildTextFrame(SOH, "AA", nFrames & 1 ? "0006" : "00ABCDEF0123", frame);
    }
    stream.insert(stream.end(), frame, frame + n);
    ++nFrames;
  }
  return stream;
}

void Run(const char* name, bool bBinary, const std::vector<std::uint8_t>& stream, std::size_t nFrames) {
  CVirtualMessageLoop loop;
  CScriptedView view;
  CFakeLink link;
  link.bOpen = TRUE;
  CUpdateDlg dlg(view, loop, link, IMAGE);
  dlg.m_bBinary = bBinary ? TRUE : FALSE;
  dlg.m_nPhase = 1;
  dlg.m_nPortIndex = 0;
  const LPARAM nPort = g_portTable[0].nPort;
  dlg.OnSerialRx(0, nPort);      // warm-up: the reply text reserves its room once
  std::size_t nAllocations = 0;  // inside the receive path only
  double dSeconds = 0;
  for (std::size_t at = 0; at < stream.size(); at += CHUNK_BYTES) {
    link.rx.assign(stream.begin() + at, stream.begin() + std::min(stream.size(), at + CHUNK_BYTES));
    const std::size_t nBefore = g_nAllocations;
    const auto start = std::chrono::steady_clock::now();
    dlg.OnSerialRx(0, nPort);
    nAllocations += g_nAllocations - nBefore;
    dSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::printf("%-28s %8.1f MB/s", name, static_cast<double>(stream.size()) / dSeconds / 1e6);
  if (nFrames > 0)
    std::printf("   %zu frames, %.4f allocations per frame", nFrames, double(nAllocations) / double(nFrames));
  std::printf("\n");
}

}  // namespace

int main() {
  std::mt19937 random(7);
  std::vector<std::uint8_t> noise(STREAM_BYTES);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  for (bool bBinary : {false, true}) {
    std::size_t nFrames = 0;
    const std::vector<std::uint8_t> valid = ValidStream(bBinary, nFrames);
    Run(bBinary ? "binary, random bytes" : "text, random bytes", bBinary, noise, 0);
    Run(bBinary ? "binary, valid replies" : "text, valid replies", bBinary, valid, nFrames);
  }
  return 0;
}
