// A registry view held in memory: the tree that Linux synthesizes from its
// serial devices, the network ports that Windows adds beside its own
// registry, and the trees the tests build.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/RegistryView.h"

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
