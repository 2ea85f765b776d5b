// Prints the line's own limit for the measured part of a whole update (from
// the first block or record to the last answer before "Update was
// succesful."): the time that every request and its answer need on the wire
// at the given speed, one after the other, with the device answering at once.
// The requests are built as the session builds them; the answers are the
// frames the emulator's device sends back to exactly those requests, escapes
// included. tools/bench-update.sh compares the measured transfer with it.
//
// usage: bench_update_wire_limit binary|text BAUD [--lumatra] [--stop-bits N]
// prints a line per measured part: its name, bytes, seconds and exchanges;
// "blocks" for the binary family, "records" (the records and the end record)
// and "checksum" (the checksum request and the finish record) for the text
// family, whose status text changes between the two.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "image/SampleImages.h"
#include "protocol/BinaryFrame.h"
#include "protocol/TextFrame.h"
#include "session/DeviceRecords.h"
#include "tools/loader-sim/Device.h"

namespace {

constexpr char ADDRESS[] = "AA";  // the program's and the emulator's default address
constexpr int CHECKSUM_REQUEST_TYPE = 0x21;
constexpr int END_RECORD_TYPE = 0x01;
constexpr int FINISH_RECORD_TYPE = 0x33;

struct WireCount {
  long nRequestBytes = 0;
  long nAnswerBytes = 0;
  int nExchanges = 0;
  bool bAllAnswered = true;
};

class CWireCounter {
 public:
  explicit CWireCounter(loadersim::Family family) : m_device(Options(family)) {}

  // One request frame to the device and the answer it sends back at once.
  void Exchange(const std::uint8_t* pFrame, int nBytes) {
    m_answer.clear();
    m_device.Receive(m_nNowMs, pFrame, static_cast<std::size_t>(nBytes));
    m_device.Transmit(m_nNowMs, m_answer);
    ++m_nNowMs;
    m_count.nRequestBytes += nBytes;
    m_count.nAnswerBytes += static_cast<long>(m_answer.size());
    m_count.bAllAnswered = m_count.bAllAnswered && !m_answer.empty();
    ++m_count.nExchanges;
  }

  void Text(std::string_view text) {
    std::array<std::uint8_t, TEXT_FRAME_MAX> frame{};
    Exchange(frame.data(), BuildTextFrame(STX, ADDRESS, text, frame));
  }

  const WireCount& Count() const { return m_count; }

 private:
  static loadersim::DeviceOptions Options(loadersim::Family family) {
    loadersim::DeviceOptions options;
    options.family = family;
    options.nAnswerMs = 0;
    return options;
  }

  loadersim::CLoaderDevice m_device;
  std::vector<std::uint8_t> m_answer;
  std::int64_t m_nNowMs = 0;
  WireCount m_count;
};

// The record loop of the binary family; lumatra scrambles its first block.
WireCount BinaryUpdate(const FirmwareImage& image, bool bLumatra) {
  CWireCounter counter(loadersim::Family::Binary);
  std::array<std::uint8_t, BINARY_FRAME_MAX> frame{};
  for (std::size_t i = 0; i < image.count; ++i) {
    const BinaryPacket request = BuildBlockRequest(image.Record(i), bLumatra && i == 0, false);
    counter.Exchange(frame.data(), BuildBinaryFrame(BF_REQUEST, request, frame));
  }
  return counter.Count();
}

// The record loop of the text family and its end record, then (second part)
// the checksum request and the finish record.
std::array<WireCount, 2> TextUpdate(const FirmwareImage& image) {
  CWireCounter counter(loadersim::Family::Text);
  TextRecordBuffer text{};
  for (std::size_t i = 0; i < image.count; ++i) {
    FormatTextRecord(image.Record(i), text);
    counter.Text(text.data());
  }
  FormatControlRecord(text, 0, 0, END_RECORD_TYPE);
  counter.Text(text.data());
  const WireCount records = counter.Count();
  int nByteCount = static_cast<int>(image.count * TEXT_RECORD_BYTES) & 0xFFFF;
  if (nByteCount == 0) nByteCount = 0xFFFF;
  FormatControlRecord(text, 2, static_cast<int>(image.Start()), CHECKSUM_REQUEST_TYPE, nByteCount);
  counter.Text(text.data());
  FormatControlRecord(text, 0, 0, FINISH_RECORD_TYPE);
  counter.Text(text.data());
  WireCount checksum = counter.Count();
  checksum.nRequestBytes -= records.nRequestBytes;
  checksum.nAnswerBytes -= records.nAnswerBytes;
  checksum.nExchanges -= records.nExchanges;
  return {records, checksum};
}

// Start bit, 8 data bits, no parity, the stop bits.
bool PrintPart(const char* pszName, const WireCount& count, double dBaud, int nStopBits) {
  if (!count.bAllAnswered) {
    std::fprintf(stderr, "bench_update_wire_limit: the device left a request of \"%s\" unanswered\n", pszName);
    return false;
  }
  const long nBytes = count.nRequestBytes + count.nAnswerBytes;
  const double dSeconds = static_cast<double>(nBytes) * (1 + 8 + nStopBits) / dBaud;
  std::printf("%s %ld %.3f %d\n", pszName, nBytes, dSeconds, count.nExchanges);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s binary|text BAUD [--lumatra] [--stop-bits N]\n", argv[0]);
    return 2;
  }
  const bool bBinary = std::string_view(argv[1]) == "binary";
  const double dBaud = std::atof(argv[2]);
  bool bLumatra = false;
  int nStopBits = 2;  // the program's default line
  for (int i = 3; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--lumatra") bLumatra = true;
    if (arg == "--stop-bits" && i + 1 < argc) nStopBits = std::atoi(argv[++i]);
  }
  if (dBaud <= 0) return 2;
  if (bBinary) return PrintPart("blocks", BinaryUpdate(g_image, bLumatra), dBaud, nStopBits) ? 0 : 1;
  const std::array<WireCount, 2> parts = TextUpdate(g_textSampleImage);
  const bool bGood =
      PrintPart("records", parts[0], dBaud, nStopBits) && PrintPart("checksum", parts[1], dBaud, nStopBits);
  return bGood ? 0 : 1;
}
