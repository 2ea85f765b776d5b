// The registry view seam: a read-only tree of keys with named values, as port
// discovery reads it. The production view is the system's own registry on
// Windows (Win32Registry.cpp) and a tree synthesized from the machine's
// serial devices on Linux (LinuxRegistry.cpp); tests build one in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// A registry held in memory. Names compare without regard to letter case.
class CMemoryRegistry final : public IRegistryView {
 public:
  CMemoryRegistry();
  ~CMemoryRegistry() override;

  // Creates the key path below the root (and every key on the way).
  void AddKey(std::string_view path);
  // Sets a value of key path, creating the key; type REG_SZ unless given.
  void SetValue(std::string_view path, std::string_view name, std::string_view data, std::uint32_t nType = REG_SZ);

  RegResult OpenKey(Key parent, std::string_view path, Key& key) override;
  void CloseKey(Key key) override;
  RegResult EnumValue(Key key, int nIndex, std::string& name) override;
  RegResult EnumKey(Key key, int nIndex, std::string& name) override;
  RegResult QueryString(Key key, std::string_view name, std::string& value) override;

 private:
  struct Node;
  Node* Resolve(Key key) const;
  static Node* Walk(Node* from, std::string_view path, bool bCreate);

  std::unique_ptr<Node> m_root;
  std::vector<Node*> m_open;  // handle k is m_open[k - 1]; null once closed
};

// The registry view of this machine; the build picks the platform's file
// that defines it.
std::unique_ptr<IRegistryView> CreateSystemRegistry();
