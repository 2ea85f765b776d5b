// Any port-number file: no crash, no read or write outside its buffers, and
// what the program writes back reads as the same records, also once fitted
// into a smaller limit. Any text a notice may quote from it: what is shown
// holds no control character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ascii/VisibleText.h"
#include "ports/machine/PortNumbering.h"

namespace {

bool HoldsControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u < 0x20 || u == 0x7F) return true;
    if (u == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (HoldsControl(VisibleText(text))) std::abort();
  CPortNumbers numbers = ParsePortNumbers(text);
  for (const PortRecord& r : numbers.Records()) {
    if (r.nPort < 1 || r.nPort > MAX_SERIAL_PORT_NUMBER || r.identity.empty()) std::abort();
    if (!r.seen.empty() && !IsSeenStamp(r.seen)) std::abort();
  }
  const std::string written = FormatPortNumbers(numbers);
  if (FormatPortNumbers(ParsePortNumbers(written)) != written) std::abort();
  // Half the text, at least the header's: what is kept fits and reads back.
  const std::size_t nLimit = written.size() / 2 < 400 ? 400 : written.size() / 2;
  FitPortNumbers(numbers, nLimit);
  const std::string fitted = FormatPortNumbers(numbers);
  if (fitted.size() > nLimit && !numbers.Records().empty()) std::abort();
  if (FormatPortNumbers(ParsePortNumbers(fitted)) != fitted) std::abort();
  return 0;
}
