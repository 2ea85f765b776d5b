// Prints the line's own limit for the record loop of a whole update: the time
// that every request and its answer need on the wire at the given speed, one
// after the other, with the device answering at once. tools/bench-update.sh
// compares the measured transfer with it.
//
// usage: bench_update_wire_limit binary|text BAUD [STOP_BITS]
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/SampleImages.h"
#include "protocol/BinaryFrame.h"
#include "protocol/TextFrame.h"
#include "session/DeviceRecords.h"

namespace {

constexpr char kAddress[] = "AA";

long WireBytes(const FirmwareImage& image) {
  std::array<std::uint8_t, 600> frame{};
  long nBytes = 0;
  for (std::size_t i = 0; i < image.count; ++i) {
    const ImageRecord record = image.Record(i);
    if (image.IsBinary()) {
      nBytes += BuildBinaryFrame(0xFD, BuildBlockRequest(record, false, false), frame);
      // The device's 4-byte answer: a head of two bytes, the command, the status.
      const BinaryPacket answer{4, {0x24, 0x11, 0x0D, 0x00}};
      nBytes += BuildBinaryFrame(0xFB, answer, frame);
    } else {
      TextRecordBuffer text{};
      FormatTextRecord(record, text);
      nBytes += BuildTextFrame(STX, kAddress, text.data(), frame);
      nBytes += BuildTextFrame(SOH, kAddress, "0006", frame);
    }
  }
  return nBytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s binary|text BAUD [STOP_BITS]\n", argv[0]);
    return 2;
  }
  const bool bBinary = std::string(argv[1]) == "binary";
  const double dBaud = std::atof(argv[2]);
  const int nStopBits = argc > 3 ? std::atoi(argv[3]) : 2;
  const FirmwareImage& image = bBinary ? g_image : g_textSampleImage;
  const long nBytes = WireBytes(image);
  const double dSeconds = static_cast<double>(nBytes) * (1 + 8 + nStopBits) / dBaud;
  std::printf("%ld %.3f\n", nBytes, dSeconds);
  return 0;
}
