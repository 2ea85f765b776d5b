// Any command line: no crash, no read or write outside its buffers, and the
// settings stay within their ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const UpdateSettings settings = ParseCommandLine(text.c_str());
  if (settings.nPortRow < -1 || settings.nPortRow > 8) std::abort();
  if (settings.nTimeoutFactor < 1 || settings.nTimeoutFactor > 9) std::abort();
  char token[TOKEN_BUFFER_SIZE];
  SplitToken(text.c_str(), token);
  return 0;
}
