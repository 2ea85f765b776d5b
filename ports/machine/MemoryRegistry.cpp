/*
 * Stores keys as a tree of nodes and hands out numbered handles to them. The writing calls create
 * missing keys through Walk; the reading calls first turn a handle into a node with Resolve, then
 * search it by index or name. Nodes are not removed while the registry lives, so the raw pointers
 * kept for open handles stay good.
 */
#include <algorithm>

#include "ascii/Ascii.h"
#include "ports/machine/MemoryRegistry.h"

struct CMemoryRegistry::Node {
  struct Value {
    std::string name;
    std::uint32_t nType;
    std::string data;
  };
  std::string name;
  // Held by pointer so that a node keeps its address when this list grows; the pointers in m_open
  // rely on that.
  std::vector<std::unique_ptr<Node>> children;  // in the order they were added
  std::vector<Value> values;
};

CMemoryRegistry::CMemoryRegistry() : m_root(std::make_unique<Node>()) {}
// Defined here, where Node is complete, because unique_ptr needs the full type to delete it.
CMemoryRegistry::~CMemoryRegistry() = default;

CMemoryRegistry::Node* CMemoryRegistry::Walk(Node* from, std::string_view path, bool bCreate) {
  Node* node = from;
  while (node != nullptr && !path.empty()) {
    const std::size_t cut = path.find('\\');
    const std::string_view part = path.substr(0, cut);
    path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
    // Leading, doubled and trailing backslashes give empty parts, which are skipped; an empty path
    // returns the starting node itself.
    if (part.empty()) continue;
    auto it = std::find_if(node->children.begin(), node->children.end(),
                           [&](const auto& child) { return EqualsNoCase(child->name, part); });
    if (it != node->children.end()) {
      node = it->get();
    } else if (bCreate) {
      node->children.push_back(std::make_unique<Node>());
      node->children.back()->name = std::string(part);
      node = node->children.back().get();
    } else {
      node = nullptr;
    }
  }
  return node;
}

void CMemoryRegistry::AddKey(std::string_view path) { Walk(m_root.get(), path, true); }

void CMemoryRegistry::SetValue(std::string_view path, std::string_view name, std::string_view data,
                               std::uint32_t nType) {
  Node* node = Walk(m_root.get(), path, true);
  auto it = std::find_if(node->values.begin(), node->values.end(),
                         [&](const auto& value) { return EqualsNoCase(value.name, name); });
  if (it == node->values.end()) {
    node->values.push_back({std::string(name), nType, std::string(data)});
  } else {
    *it = {std::string(name), nType, std::string(data)};
  }
}

CMemoryRegistry::Node* CMemoryRegistry::Resolve(Key key) const {
  if (key == ROOT) return m_root.get();
  if (key <= 0 || static_cast<std::size_t>(key) > m_open.size()) return nullptr;
  // Handles start at 1, so handle 3 is slot 2. A closed slot holds null, which the callers report
  // as Error.
  return m_open[static_cast<std::size_t>(key) - 1];
}

RegResult CMemoryRegistry::OpenKey(Key parent, std::string_view path, Key& key) {
  key = 0;
  Node* from = Resolve(parent);
  if (from == nullptr) return RegResult::Error;
  Node* node = Walk(from, path, false);
  if (node == nullptr) return RegResult::NotFound;
  // Each open appends a slot, even for a key already open, and no slot is reused, so a closed
  // handle cannot come to mean another key.
  m_open.push_back(node);
  key = static_cast<Key>(m_open.size());
  return RegResult::Ok;
}

void CMemoryRegistry::CloseKey(Key key) {
  if (key > 0 && static_cast<std::size_t>(key) <= m_open.size()) m_open[static_cast<std::size_t>(key) - 1] = nullptr;
}

RegResult CMemoryRegistry::EnumValue(Key key, int nIndex, std::string& name) {
  const Node* node = Resolve(key);
  if (node == nullptr || nIndex < 0) return RegResult::Error;
  // Running past the last item is the normal end of an enumeration, kept apart from Error for a
  // bad handle or a negative index.
  if (static_cast<std::size_t>(nIndex) >= node->values.size()) return RegResult::NoMoreItems;
  name = node->values[static_cast<std::size_t>(nIndex)].name;
  return RegResult::Ok;
}

RegResult CMemoryRegistry::EnumKey(Key key, int nIndex, std::string& name) {
  const Node* node = Resolve(key);
  if (node == nullptr || nIndex < 0) return RegResult::Error;
  if (static_cast<std::size_t>(nIndex) >= node->children.size()) return RegResult::NoMoreItems;
  name = node->children[static_cast<std::size_t>(nIndex)]->name;
  return RegResult::Ok;
}

RegResult CMemoryRegistry::QueryString(Key key, std::string_view name, std::string& value) {
  const Node* node = Resolve(key);
  if (node == nullptr) return RegResult::Error;
  auto it =
      std::find_if(node->values.begin(), node->values.end(), [&](const auto& v) { return EqualsNoCase(v.name, name); });
  if (it == node->values.end()) return RegResult::NotFound;
  // EnumValue lists values of every type, but only REG_SZ can be read here; for another type the
  // caller's string is left unchanged.
  if (it->nType != REG_SZ) return RegResult::WrongType;
  value = it->data;
  return RegResult::Ok;
}
