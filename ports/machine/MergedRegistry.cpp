/*
 * Answers calls from two registry views it owns, the first taking precedence. A merged handle
 * stands for a pair of handles, one per view, with 0 where that view lacks the key. OpenKey makes
 * the pair, the reading calls look it up through Find, and CloseKey releases both sides.
 * Enumeration keeps no position between calls but counts from the start each time.
 */
#include "ports/machine/MergedRegistry.h"

#include <string>

namespace {

// A key's name or a value's name as the first view enumerates it, index
// by index, until NoMoreItems; errors are skipped as discovery skips them.
constexpr int MAX_ENUM_INDEX = 100000;

}  // namespace

CMergedRegistry::CMergedRegistry(std::unique_ptr<IRegistryView> pFirst, std::unique_ptr<IRegistryView> pSecond)
    : m_pFirst(std::move(pFirst)), m_pSecond(std::move(pSecond)) {}

CMergedRegistry::~CMergedRegistry() {
  // Closes what callers left open while both views still exist; CloseKey ignores slots already
  // closed.
  for (std::size_t i = 0; i < m_open.size(); ++i) CloseKey(static_cast<Key>(i + 1));
}

const CMergedRegistry::Pair* CMergedRegistry::Find(Key key) const {
  if (key == ROOT) {
    static const Pair ROOT_PAIR{ROOT, ROOT, true};
    return &ROOT_PAIR;
  }
  if (key < 1 || static_cast<std::size_t>(key) > m_open.size()) return nullptr;
  const Pair& pair = m_open[static_cast<std::size_t>(key - 1)];
  // The pointer leads into m_open, so it must not be used after a push_back; OpenKey reads pParent
  // only before it appends.
  return pair.bOpen ? &pair : nullptr;
}

RegResult CMergedRegistry::OpenKey(Key parent, std::string_view path, Key& key) {
  key = 0;
  const Pair* pParent = Find(parent);
  if (pParent == nullptr) return RegResult::Error;
  Pair pair;
  // Any failure counts as absence from this view, so the key still opens when the other view has
  // it.
  if (pParent->first != 0 && m_pFirst->OpenKey(pParent->first, path, pair.first) != RegResult::Ok) pair.first = 0;
  if (pParent->second != 0 && m_pSecond->OpenKey(pParent->second, path, pair.second) != RegResult::Ok) {
    pair.second = 0;
  }
  if (pair.first == 0 && pair.second == 0) return RegResult::NotFound;
  pair.bOpen = true;
  m_open.push_back(pair);
  key = static_cast<Key>(m_open.size());
  return RegResult::Ok;
}

void CMergedRegistry::CloseKey(Key key) {
  if (key < 1 || static_cast<std::size_t>(key) > m_open.size()) return;
  Pair& pair = m_open[static_cast<std::size_t>(key - 1)];
  if (!pair.bOpen) return;
  if (pair.first != 0) m_pFirst->CloseKey(pair.first);
  if (pair.second != 0) m_pSecond->CloseKey(pair.second);
  // The slot stays, marked closed, so other handles keep their numbers and a second close does
  // nothing.
  pair = Pair{};
}

template <typename EnumFn, typename HasFn>
RegResult CMergedRegistry::EnumMerged(const Pair& pair, int nIndex, std::string& name, EnumFn enumFn,
                                      HasFn hasInFirst) {
  int nFirst = 0;  // the first view's items, its errors counted as items
  if (pair.first != 0) {
    // The limit stops the walk over a view that never reports NoMoreItems.
    for (; nFirst < MAX_ENUM_INDEX; ++nFirst) {
      const RegResult rc = enumFn(*m_pFirst, pair.first, nFirst, name);
      if (rc == RegResult::NoMoreItems) break;
      if (nFirst == nIndex) return rc;
    }
  }
  if (pair.second == 0) return RegResult::NoMoreItems;
  // The second view's items that the first does not have, in its order.
  int nMerged = nFirst;
  // With A and B in the first view and B and C in the second, index 2 arrives with nFirst at 2,
  // skips B as known and returns C. The walk also uses name as scratch space, so it holds a result
  // only on Ok.
  for (int i = 0; i < MAX_ENUM_INDEX; ++i) {
    const RegResult rc = enumFn(*m_pSecond, pair.second, i, name);
    if (rc == RegResult::NoMoreItems) return rc;
    if (rc == RegResult::Ok && pair.first != 0 && hasInFirst(pair.first, name)) continue;
    if (nMerged++ == nIndex) return rc;
  }
  return RegResult::NoMoreItems;
}

RegResult CMergedRegistry::EnumValue(Key key, int nIndex, std::string& name) {
  const Pair* pPair = Find(key);
  if (pPair == nullptr) return RegResult::Error;
  return EnumMerged(
      *pPair, nIndex, name, [](IRegistryView& view, Key k, int i, std::string& n) { return view.EnumValue(k, i, n); },
      [this](Key first, const std::string& n) {
        std::string value;
        // WrongType also means that the first view has the value, so only NotFound lets the second
        // view's item through.
        return m_pFirst->QueryString(first, n, value) != RegResult::NotFound;
      });
}

RegResult CMergedRegistry::EnumKey(Key key, int nIndex, std::string& name) {
  const Pair* pPair = Find(key);
  if (pPair == nullptr) return RegResult::Error;
  return EnumMerged(
      *pPair, nIndex, name, [](IRegistryView& view, Key k, int i, std::string& n) { return view.EnumKey(k, i, n); },
      [this](Key first, const std::string& n) {
        Key child = 0;
        if (m_pFirst->OpenKey(first, n, child) != RegResult::Ok) return false;
        m_pFirst->CloseKey(child);
        return true;
      });
}

RegResult CMergedRegistry::QueryString(Key key, std::string_view name, std::string& value) {
  const Pair* pPair = Find(key);
  if (pPair == nullptr) return RegResult::Error;
  if (pPair->first != 0) {
    const RegResult rc = m_pFirst->QueryString(pPair->first, name, value);
    // Only NotFound falls through to the second view: a value of the wrong type in the first hides
    // a string of the same name in the second.
    if (rc != RegResult::NotFound || pPair->second == 0) return rc;
  }
  return pPair->second != 0 ? m_pSecond->QueryString(pPair->second, name, value) : RegResult::NotFound;
}
