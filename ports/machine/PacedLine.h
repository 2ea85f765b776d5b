// Whether a serial line carries bytes at its nominal speed. Only on such a
// line can an answer be told to have come too soon: it cannot begin before
// its request has crossed. On-board UARTs and USB-serial bridges pace their
// bytes; a USB device of its own (CDC-ACM), a pseudo-terminal, a Bluetooth
// or network link delivers them as fast as it likes, and what is not known
// counts as not paced.
#pragma once

#include <string>
#include <string_view>

// Portable part (PacedLine.cpp).

// True for the driver of a UART or USB-serial bridge, by its name as the
// system gives it (Linux sysfs driver, Windows service), letter case ignored.
bool IsPacedDriver(std::string_view driver);

// The driver behind a Windows serial device object as SERIALCOMM names it
// ("\\Device\\Serial0", "\\Device\\VCP1"), in the names IsPacedDriver
// knows; the object's own name without its number when no driver is known.
std::string DeviceObjectDriver(std::string_view deviceObject);

// KELVORA_LINE_PACED: "1" paced, "0" not, anything else (or unset) no say.
enum class PacedOverride { None, Paced, NotPaced };
PacedOverride ParsePacedOverride(const char* pszValue);

// The override from the environment if it says so, else the guess.
bool LineIsPaced(bool bGuess);

// Platform part (PacedLinePosix.cpp on Linux, PacedLineWin32.cpp on Windows).

// Linux only: the driver of tty device nameTty (e.g. "ttyUSB0") under a
// sysfs root ("/sys" on a running system); "" when it has none or is not there.
std::string SysfsTtyDriver(const std::string& sysfsRoot, const std::string& nameTty);

// The guess for the device at devicePath (links followed), with the
// environment's override applied.
bool DeviceLineIsPaced(const std::string& devicePath);
