// Any port-number file: no crash, no read or write outside its buffers, and
// what the program writes back reads as the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/PortNumbering.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const CPortNumbers numbers = ParsePortNumbers(text);
  for (const PortRecord& r : numbers.Records()) {
    if (r.nPort < 1 || r.nPort > MAX_SERIAL_PORT_NUMBER || r.identity.empty()) std::abort();
    if (!r.seen.empty() && !IsSeenStamp(r.seen)) std::abort();
  }
  const std::string written = FormatPortNumbers(numbers);
  if (FormatPortNumbers(ParsePortNumbers(written)) != written) std::abort();
  return 0;
}
