#include "serial/LinkErrorText.h"

#include <cstdio>

namespace {

constexpr std::size_t MAX_SYSTEM_TEXT = 256;  // characters of the system's own text

std::string Advice(const SerialStatus& status) {
  switch (status.nError) {
    case SerialError::AccessDenied:
      return " Ask for access to serial devices (membership of the dialout group), then log in again.";
    case SerialError::Busy: {
      std::string text = " The port is in use by another program";
      if (status.nHolderPid > 0) {
        const std::string name = ProgramName(status.nHolderPid);
        text += ": " + (name.empty() ? std::string("process") : name) + " (process ID " +
                std::to_string(status.nHolderPid) + ")";
      }
      return text + ".";
    }
    case SerialError::HungUp:
      return " The device is no longer connected; check the cable and the adapter.";
    default:
      return {};
  }
}

}  // namespace

std::string DescribeLinkError(const SerialStatus& status) {
  return SystemErrorText(status.nSystemCode, MAX_SYSTEM_TEXT) + Advice(status);
}

std::string LinkErrorBoxText(int nCode, int nPort, const SerialStatus& status) {
  char head[64];
  std::snprintf(head, sizeof head, "ATTENTION:  Error %d (COM%d)\n\n", nCode, nPort);
  return head + DescribeLinkError(status);
}
