#include "serial/LinkErrorText.h"

#include <cstdio>

#include "platform/system/SystemError.h"
#include "platform/system/SystemNames.h"
#include "res/Resource.h"
#include "res/StringTable.h"

namespace {

constexpr std::size_t MAX_SYSTEM_TEXT = 256;  // characters of the system's own text

std::string Advice(const SerialStatus& status, bool bNetwork) {
  switch (status.nError) {
    case SerialError::AccessDenied: {
      if (status.bOwnerOnly) return LoadString(IDS_ADVICE_ACCESS_OWNER);
      const std::string group = GroupName(status.nGroupId);
      if (group.empty()) return LoadString(IDS_ADVICE_ACCESS);
      return FormatString(IDS_ADVICE_ACCESS_GROUP, group.c_str(), group.c_str(), UserName().c_str());
    }
    case SerialError::NotFound:
      return LoadString(IDS_ADVICE_ABSENT);
    case SerialError::Busy: {
      if (status.nHolderPid <= 0) return LoadString(IDS_ADVICE_BUSY);
      const std::string name = ProcessName(status.nHolderPid);
      return FormatString(IDS_ADVICE_BUSY_BY, name.empty() ? "process" : name.c_str(), status.nHolderPid);
    }
    case SerialError::HungUp:
      return LoadString(bNetwork ? IDS_ADVICE_NET_LOST : IDS_ADVICE_HUNG_UP);
    case SerialError::Unreachable:
      return LoadString(IDS_ADVICE_UNREACHABLE);
    default:
      return {};
  }
}

// The system's texts end without a full stop; the advice is a sentence of its own.
std::string Sentences(std::string first, const std::string& second) {
  if (second.empty()) return first;
  if (!first.empty() && first.back() != '.' && first.back() != '!' && first.back() != '?') first += '.';
  return first.empty() ? second : first + " " + second;
}

}  // namespace

std::string DescribeLinkError(const SerialStatus& status, bool bNetwork) {
  return Sentences(SystemErrorText(status.nSystemCode, MAX_SYSTEM_TEXT), Advice(status, bNetwork));
}

std::string LinkErrorBoxText(int nCode, int nPort, const SerialStatus& status, bool bNetwork) {
  char head[64];
  std::snprintf(head, sizeof head, "ATTENTION:  Error %d (COM%d)\n\n", nCode, nPort);
  return head + DescribeLinkError(status, bNetwork);
}
