// Paced lines on Linux: the driver of a tty, read from sysfs.
#include <filesystem>
#include <system_error>

#include "netport/NetAddress.h"
#include "ports/machine/PacedLine.h"

namespace fs = std::filesystem;

std::string SysfsTtyDriver(const std::string& sysfsRoot, const std::string& nameTty) {
  if (nameTty.empty() || nameTty.find('/') != std::string::npos || nameTty == "." || nameTty == "..") return "";
  std::error_code error;
  // class/tty/<name>/device is the port's device; its driver link names the
  // driver. Pseudo-terminals and rfcomm have no device there.
  const fs::path driver = fs::path(sysfsRoot) / "class" / "tty" / nameTty / "device" / "driver";
  const fs::path target = fs::read_symlink(driver, error);
  if (error) return "";
  return target.filename().string();
}

bool DeviceLineIsPaced(const std::string& devicePath) {
  // A network port delivers bytes as the network brings them.
  if (LooksLikeNetAddress(devicePath)) return false;
  std::error_code error;
  const fs::path real = fs::canonical(devicePath, error);
  // /dev/pts/N would name "N": not a tty of sysfs, and not paced anyway.
  const bool bPseudo = !error && real.parent_path() == "/dev/pts";
  const bool bGuess = !error && !bPseudo && IsPacedDriver(SysfsTtyDriver("/sys", real.filename().string()));
  return LineIsPaced(bGuess);
}
