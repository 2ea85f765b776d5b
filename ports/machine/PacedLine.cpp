// Paced lines: the portable part, a table of driver names.
#include "ports/machine/PacedLine.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

#include "ascii/Ascii.h"

namespace {

// Drivers of UARTs and USB-serial bridges, Linux names first, then the
// services of the same chips on Windows.
constexpr std::string_view PACED_DRIVERS[] = {
    "serial8250", "serial",   "dw-apb-uart", "uart-pl011", "imx-uart",     "omap8250", "of_serial",
    "ftdi_sio",   "cp210x",   "pl2303",      "ch341",      "ch341-uart",   "ch343",    "xr_serial",
    "mos7720",    "mos7840",  "ark3116",     "oti6858",    "f81232",       "f81534",   "ti_usb_3410_5052",
    "spcp8x5",    "mct_u232", "cypress_m8",  "io_ti",      "io_edgeport",  "mxuport",  "upd78f0730",
    "ftdibus",    "silabser", "ser2pl",      "ser2pl64",   "ch341ser_a64", "ch341ser",
};

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), LowerAscii);
  return out;
}

// Device objects whose names differ from their drivers' services.
struct ObjectDriver {
  std::string_view object;
  std::string_view driver;
};
// Entries are compared exactly with a name already in lower case and without its trailing digits,
// so they must be written that way, and each driver must be spelled as in PACED_DRIVERS to count
// as paced.
constexpr ObjectDriver OBJECT_DRIVERS[] = {
    {"vcp", "ftdibus"},
    {"prolificserial", "ser2pl"},
};

}  // namespace

// Takes the last part of the path, lowers it, strips the number and then looks for an alias.
// "\Device\VCP1" becomes "vcp1", then "vcp", then "ftdibus"; "\Device\Serial0" matches no alias
// and stays "serial", which PACED_DRIVERS lists itself.
std::string DeviceObjectDriver(std::string_view deviceObject) {
  const std::size_t nSlash = deviceObject.find_last_of('\\');
  std::string name = Lower(nSlash == std::string_view::npos ? deviceObject : deviceObject.substr(nSlash + 1));
  while (!name.empty() && IsAsciiDigit(name.back())) name.pop_back();
  for (const ObjectDriver& entry : OBJECT_DRIVERS) {
    if (name == entry.object) return std::string(entry.driver);
  }
  return name;
}

bool IsPacedDriver(std::string_view driver) {
  const std::string name = Lower(driver);
  // SysfsTtyDriver returns "" when it finds no driver, and an unknown driver counts as not paced.
  if (name.empty()) return false;
  if (std::find(std::begin(PACED_DRIVERS), std::end(PACED_DRIVERS), name) != std::end(PACED_DRIVERS)) return true;
  // The 8250/16550 family names its drivers after the chip.
  return name.find("8250") != std::string::npos || name.find("16550") != std::string::npos;
}

// The null test must come first: getenv returns null for an unset variable, and a string_view
// cannot be built from null. The match is exact, so "01" or "1 " gives None.
PacedOverride ParsePacedOverride(const char* pszValue) {
  if (pszValue == nullptr) return PacedOverride::None;
  const std::string_view value(pszValue);
  if (value == "1") return PacedOverride::Paced;
  if (value == "0") return PacedOverride::NotPaced;
  return PacedOverride::None;
}

// The override works both ways, but does not reach network addresses: DeviceLineIsPaced answers
// false for them before calling this.
bool LineIsPaced(bool bGuess) {
  switch (ParsePacedOverride(std::getenv("KELVORA_LINE_PACED"))) {
    case PacedOverride::Paced:
      return true;
    case PacedOverride::NotPaced:
      return false;
    case PacedOverride::None:
      break;
  }
  return bGuess;
}
