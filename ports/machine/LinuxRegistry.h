// The registry view on Linux, synthesized from the machine's serial devices
// (SerialPorts.h), so that port discovery reads it as it would read the
// system registry:
//   HARDWARE\DEVICEMAP\SERIALCOMM            one value "COMn" per port
//   SYSTEM\CurrentControlSet\Enum\<bus>\<hardware id>\<instance>
//       FriendlyName, Device Parameters\PORTNAME, Control (present devices)
//       Device Parameters\DevicePath, DeviceIdentity: which device the port is
#pragma once

#include <vector>

#include "ports/machine/MemoryRegistry.h"
#include "ports/machine/SerialPorts.h"

class CLinuxRegistry final : public IRegistryView {
 public:
  explicit CLinuxRegistry(const SerialPortSources& sources);
  explicit CLinuxRegistry(const std::vector<SerialPortInfo>& ports);

  RegResult OpenKey(Key parent, std::string_view path, Key& key) override { return m_tree.OpenKey(parent, path, key); }
  void CloseKey(Key key) override { m_tree.CloseKey(key); }
  RegResult EnumValue(Key key, int nIndex, std::string& name) override { return m_tree.EnumValue(key, nIndex, name); }
  RegResult EnumKey(Key key, int nIndex, std::string& name) override { return m_tree.EnumKey(key, nIndex, name); }
  RegResult QueryString(Key key, std::string_view name, std::string& value) override {
    return m_tree.QueryString(key, name, value);
  }

 private:
  CMemoryRegistry m_tree;
};
