// The registry view over the system registry of Windows, read only, below
// HKEY_LOCAL_MACHINE: the same tree that port discovery reads everywhere.
#pragma once

#include <vector>

#include "platform/registry/RegistryView.h"

class CWin32Registry final : public IRegistryView {
 public:
  CWin32Registry() = default;
  ~CWin32Registry() override;
  CWin32Registry(const CWin32Registry&) = delete;
  CWin32Registry& operator=(const CWin32Registry&) = delete;

  RegResult OpenKey(Key parent, std::string_view path, Key& key) override;
  void CloseKey(Key key) override;
  RegResult EnumValue(Key key, int nIndex, std::string& name) override;
  RegResult EnumKey(Key key, int nIndex, std::string& name) override;
  RegResult QueryString(Key key, std::string_view name, std::string& value) override;

 private:
  void* Resolve(Key key) const;  // the system's key, null when not open

  std::vector<void*> m_open;  // handle k is m_open[k - 1]; null once closed
};
