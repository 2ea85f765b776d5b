// Two registry views read as one: a key is there when either has it; its
// values and child keys are the first view's, then those of the second that
// the first does not have. Windows adds the network ports of the
// port-number file beside its own registry this way.
#pragma once

#include <memory>
#include <vector>

#include "platform/registry/RegistryView.h"

class CMergedRegistry final : public IRegistryView {
 public:
  CMergedRegistry(std::unique_ptr<IRegistryView> pFirst, std::unique_ptr<IRegistryView> pSecond);
  ~CMergedRegistry() override;

  RegResult OpenKey(Key parent, std::string_view path, Key& key) override;
  void CloseKey(Key key) override;
  RegResult EnumValue(Key key, int nIndex, std::string& name) override;
  RegResult EnumKey(Key key, int nIndex, std::string& name) override;
  RegResult QueryString(Key key, std::string_view name, std::string& value) override;

 private:
  struct Pair {
    Key first = 0;  // 0: the view has no such key
    Key second = 0;
    bool bOpen = false;
  };
  const Pair* Find(Key key) const;
  // Index past the first view's items for nIndex of the merged list, the
  // second's duplicates skipped.
  template <typename EnumFn, typename HasFn>
  RegResult EnumMerged(const Pair& pair, int nIndex, std::string& name, EnumFn enumFn, HasFn hasInFirst);

  std::unique_ptr<IRegistryView> m_pFirst;
  std::unique_ptr<IRegistryView> m_pSecond;
  std::vector<Pair> m_open;  // handle k is m_open[k - 1]
};
