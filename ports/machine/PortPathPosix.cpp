/*
 * Passes number and identity questions to the discovery code with sources that probe no UART, and
 * settles the console question itself by device name.
 */
#include "ports/machine/PortPath.h"

#include <filesystem>
#include <fstream>

#include "ports/machine/SerialPorts.h"

namespace fs = std::filesystem;

std::string ResolvePortPath(int nPort) { return PortPathOf(SystemOpenSources(), nPort); }

bool PortStillLeadsTo(const std::string& path, const std::string& identity) {
  if (path.empty() || identity.empty()) return true;
  return CheckPortDevice(SystemOpenSources(), path, identity) != PortCheck::Different;
}

bool IsSystemConsolePath(const std::string& path, const std::string& sysfsRoot, const std::string& procDir) {
  if (path.empty()) return false;
  std::error_code ec;
  // Links are resolved first, so an alias of ttyS0 is compared as ttyS0; a path that cannot be
  // resolved is judged by its own last part.
  const fs::path real = fs::canonical(path, ec);
  const std::string name = (ec ? fs::path(path) : real).filename().string();
  if (name == "console" || name == "tty0") return true;
  std::ifstream active(fs::path(sysfsRoot) / "class" / "tty" / "console" / "active");
  for (std::string word; active >> word;) {
    if (word == name) return true;
  }
  std::ifstream consoles(fs::path(procDir) / "consoles");
  for (std::string line; std::getline(consoles, line);) {
    // The line "ttyS0 -W- (EC p a)" is cut at its first blank to ttyS0; one without a blank is
    // compared whole.
    if (line.substr(0, line.find_first_of(" \t")) == name) return true;
  }
  return false;
}
