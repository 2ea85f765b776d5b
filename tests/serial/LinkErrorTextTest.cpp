// The texts of a port that cannot be opened: the system's sentence, then
// what to do, as a sentence of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/system/SystemNames.h"
#include "serial/LinkErrorText.h"

namespace {

TEST(LinkErrorText, TheSystemsTextAndTheAdviceAreSeparateSentences) {
  SerialStatus busyBy = StatusFromSystemError(EBUSY);
  busyBy.nHolderPid = static_cast<int>(getpid());
  const std::string self = "serial_tests";  // this program's name, as /proc gives it
  // A device node that only its owner may use, and one of a group.
  SerialStatus ownerOnly = StatusFromSystemError(EACCES);
  ownerOnly.bOwnerOnly = true;
  SerialStatus inGroup = StatusFromSystemError(EACCES);
  inGroup.nGroupId = static_cast<int>(getgid());
  const std::string group = GroupName(inGroup.nGroupId);
  const struct {
    SerialStatus status;
    std::string text;
  } cases[] = {
      {StatusFromSystemError(EACCES),
       "Permission denied. Ask for access to serial devices (membership of the dialout group), then log in again."},
      {StatusFromSystemError(EBUSY), "Device or resource busy. The port is in use by another program."},
      {busyBy, "Device or resource busy. The port is in use by another program: " + self + " (process ID " +
                   std::to_string(getpid()) + ")."},
      {StatusFromSystemError(EIO),
       "Input/output error. The device is no longer connected; check the cable and the adapter."},
      {StatusFromSystemError(ENOENT),
       "No such file or directory. No device is connected as this port: check that the adapter is plugged in and, "
       "for an entry of the ports folder, where its link leads; then retry."},
      {ownerOnly,
       "Permission denied. Only the owner of the device may use this port: ask an administrator for access."},
      {inGroup, "Permission denied. Only members of the group " + group +
                    " may use this port: an administrator adds "
                    "you with \"sudo usermod -aG " +
                    group + " " + UserName() + "\", then log in again."},
  };
  for (const auto& c : cases) EXPECT_EQ(DescribeLinkError(c.status), c.text);
  // A network port's lost connection points at the server, not at a cable.
  EXPECT_EQ(DescribeLinkError(StatusFromSystemError(ECONNRESET), true),
            "Connection reset by peer. The connection to the network port's server is gone: check that the server is "
            "switched on and that the network reaches it, then press Next.");
  EXPECT_EQ(LinkErrorBoxText(11, 3, StatusFromSystemError(EIO)).substr(0, 48),
            "ATTENTION:  Error 11 (COM3)\n\nInput/output error.");
}

}  // namespace
