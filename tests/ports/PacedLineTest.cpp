// Which lines pace their bytes: driver names, the environment's override,
// and the driver of a tty read from a sysfs tree built in a temporary folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ports/machine/PacedLine.h"

namespace fs = std::filesystem;

namespace {

TEST(PacedLine, DriversOfUartsAndBridgesArePacedOthersAreNot) {
  struct Case {
    const char* driver;
    bool bPaced;
  };
  const Case cases[] = {
      {"serial8250", true}, {"serial", true},   {"dw-apb-uart", true}, {"exar_serial8250", true},
      {"ftdi_sio", true},   {"cp210x", true},   {"pl2303", true},      {"ch341-uart", true},
      {"FTDIBUS", true},    {"cdc_acm", false}, {"usbser", false},     {"rfcomm", false},
      {"option", false},    {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPacedDriver(c.driver), c.bPaced) << c.driver;
}

TEST(PacedLine, WindowsDeviceObjectsNameTheirDrivers) {
  struct Case {
    const char* object;
    const char* driver;
    bool bPaced;
  };
  const Case cases[] = {
      {"\\Device\\Serial0", "serial", true},
      {"\\Device\\VCP12", "ftdibus", true},
      {"\\Device\\Silabser0", "silabser", true},
      {"\\Device\\ProlificSerial3", "ser2pl", true},
      {"\\Device\\USBSER000", "usbser", false},
      {"\\Device\\BthModem0", "bthmodem", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceObjectDriver(c.object), c.driver) << c.object;
    EXPECT_EQ(IsPacedDriver(DeviceObjectDriver(c.object)), c.bPaced) << c.object;
  }
}

TEST(PacedLine, OverrideTakesOnlyOneAndZero) {
  EXPECT_EQ(ParsePacedOverride(nullptr), PacedOverride::None);
  EXPECT_EQ(ParsePacedOverride("1"), PacedOverride::Paced);
  EXPECT_EQ(ParsePacedOverride("0"), PacedOverride::NotPaced);
  EXPECT_EQ(ParsePacedOverride("yes"), PacedOverride::None);
  EXPECT_EQ(ParsePacedOverride(""), PacedOverride::None);

  unsetenv("KELVORA_LINE_PACED");
  EXPECT_TRUE(LineIsPaced(true));
  setenv("KELVORA_LINE_PACED", "0", 1);
  EXPECT_FALSE(LineIsPaced(true));
  setenv("KELVORA_LINE_PACED", "1", 1);
  EXPECT_TRUE(LineIsPaced(false));
  unsetenv("KELVORA_LINE_PACED");
}

TEST(PacedLine, DriverOfATtyComesFromItsDeviceInSysfs) {
  const fs::path root = fs::temp_directory_path() / ("kelvora-sysfs-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const auto tty = [&](const std::string& name, const std::string& driver) {
    const fs::path device = root / "devices" / name;
    fs::create_directories(device);
    fs::create_directories(root / "class" / "tty" / name);
    fs::create_directory_symlink(device, root / "class" / "tty" / name / "device");
    if (!driver.empty()) fs::create_directory_symlink(root / "bus" / "drivers" / driver, device / "driver");
  };
  tty("ttyUSB0", "ftdi_sio");
  tty("ttyACM0", "cdc_acm");
  tty("ttyS4", "");                                            // a device with no driver bound
  fs::create_directories(root / "class" / "tty" / "rfcomm0");  // virtual: no device at all

  EXPECT_EQ(SysfsTtyDriver(root.string(), "ttyUSB0"), "ftdi_sio");
  EXPECT_EQ(SysfsTtyDriver(root.string(), "ttyACM0"), "cdc_acm");
  EXPECT_EQ(SysfsTtyDriver(root.string(), "ttyS4"), "");
  EXPECT_EQ(SysfsTtyDriver(root.string(), "rfcomm0"), "");
  EXPECT_EQ(SysfsTtyDriver(root.string(), "ttyUSB9"), "");
  EXPECT_EQ(SysfsTtyDriver(root.string(), "../class"), "");  // a name, never a path
  fs::remove_all(root);
}

}  // namespace
