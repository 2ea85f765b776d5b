#include <netdb.h>

#include <cstring>

#include "platform/system/SystemError.h"

std::string SystemErrorText(int nSystemCode, std::size_t nMax) {
  // The resolver's codes are negative here (a name not found, say).
  if (nSystemCode < 0) {
    std::string text = gai_strerror(nSystemCode);
    if (text.size() > nMax) text.resize(nMax);
    return text;
  }
  char buffer[256] = {};
  // The GNU form returns the text, which may or may not be in buffer.
  std::string text = strerror_r(nSystemCode, buffer, sizeof buffer);
  if (text.size() > nMax) text.resize(nMax);
  return text;
}
