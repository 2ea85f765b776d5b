// The registry view seam: a read-only tree of keys with named values, as port
// discovery reads it. The production view is the system's own registry on
// Windows (Win32Registry.cpp) and a tree synthesized from the machine's
// serial devices on Linux (ports/machine/LinuxRegistry.cpp); tests build one
// in memory (ports/machine/MemoryRegistry.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class RegResult { Ok, NoMoreItems, NotFound, WrongType, Error };

inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_DWORD = 4;

// Values of a device instance's "Device Parameters" where a view knows them:
// the device path to open and the identity its port number is kept under.
inline constexpr const char* DEVICE_PATH_VALUE = "DevicePath";
inline constexpr const char* DEVICE_IDENTITY_VALUE = "DeviceIdentity";
// "1" when the port is the system console.
inline constexpr const char* SYSTEM_CONSOLE_VALUE = "SystemConsole";

class IRegistryView {
 public:
  using Key = int;                 // an open key; 0 is no key
  static constexpr Key ROOT = -1;  // the machine's root, always open

  virtual ~IRegistryView() = default;
  // Opens path (parts separated by '\\') below parent.
  virtual RegResult OpenKey(Key parent, std::string_view path, Key& key) = 0;
  virtual void CloseKey(Key key) = 0;
  // Name of the value or child key at index; NoMoreItems past the last.
  virtual RegResult EnumValue(Key key, int nIndex, std::string& name) = 0;
  virtual RegResult EnumKey(Key key, int nIndex, std::string& name) = 0;
  // Reads a string value; WrongType for a value of any other type.
  virtual RegResult QueryString(Key key, std::string_view name, std::string& value) = 0;
};
