/*
 * Answers the registry calls through the ANSI Win32 functions and turns their result codes into
 * RegResult. Callers never see a system handle: OpenKey stores it in m_open and gives out a
 * number, which Resolve turns back into the handle for later calls. Keys still open at the end are
 * closed by the destructor.
 */
#include "platform/registry/Win32Registry.h"

#include <string>

#include "platform/system/Win32.h"

namespace {

constexpr DWORD NAME_CHARS = 256;     // a key or value name: 255 characters and the terminator
constexpr DWORD VALUE_BYTES = 32768;  // the longest string value read

RegResult FromSystem(LONG nResult) {
  switch (nResult) {
    case ERROR_SUCCESS:
      return RegResult::Ok;
    case ERROR_NO_MORE_ITEMS:
      return RegResult::NoMoreItems;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return RegResult::NotFound;
    default:
      return RegResult::Error;
  }
}

}  // namespace

CWin32Registry::~CWin32Registry() {
  for (void* hKey : m_open) {
    if (hKey != nullptr) RegCloseKey(static_cast<HKEY>(hKey));
  }
}

// ROOT is answered before the range check, which -1 would fail. A closed key and a number never
// given out both come back null, which the callers report as Error.
void* CWin32Registry::Resolve(Key key) const {
  if (key == ROOT) return HKEY_LOCAL_MACHINE;
  if (key < 1 || static_cast<std::size_t>(key) > m_open.size()) return nullptr;
  return m_open[static_cast<std::size_t>(key) - 1];
}

RegResult CWin32Registry::OpenKey(Key parent, std::string_view path, Key& key) {
  key = 0;
  void* hParent = Resolve(parent);
  if (hParent == nullptr) return RegResult::Error;
  HKEY hKey = nullptr;
  const std::string subKey(path);
  const LONG r = RegOpenKeyExA(static_cast<HKEY>(hParent), subKey.c_str(), 0, KEY_READ, &hKey);
  if (r != ERROR_SUCCESS) return FromSystem(r);
  m_open.push_back(hKey);
  // The size after the push is the number: the first key gets 1, so 0 stays free for no key.
  key = static_cast<Key>(m_open.size());
  return RegResult::Ok;
}

void CWin32Registry::CloseKey(Key key) {
  if (key < 1 || static_cast<std::size_t>(key) > m_open.size()) return;
  // The slot is emptied, not removed, since later keys are found by their position. A second close
  // then does nothing.
  void*& hKey = m_open[static_cast<std::size_t>(key) - 1];
  if (hKey != nullptr) RegCloseKey(static_cast<HKEY>(hKey));
  hKey = nullptr;
}

RegResult CWin32Registry::EnumValue(Key key, int nIndex, std::string& name) {
  void* hKey = Resolve(key);
  if (hKey == nullptr || nIndex < 0) return RegResult::Error;
  char buffer[NAME_CHARS] = {};
  // Goes in as the room with the terminator, comes back as the length without it.
  DWORD nChars = NAME_CHARS;
  const LONG r = RegEnumValueA(static_cast<HKEY>(hKey), static_cast<DWORD>(nIndex), buffer, &nChars, nullptr, nullptr,
                               nullptr, nullptr);
  if (r != ERROR_SUCCESS) return FromSystem(r);
  name.assign(buffer, nChars);
  return RegResult::Ok;
}

RegResult CWin32Registry::EnumKey(Key key, int nIndex, std::string& name) {
  void* hKey = Resolve(key);
  if (hKey == nullptr || nIndex < 0) return RegResult::Error;
  char buffer[NAME_CHARS] = {};
  DWORD nChars = NAME_CHARS;
  const LONG r = RegEnumKeyExA(static_cast<HKEY>(hKey), static_cast<DWORD>(nIndex), buffer, &nChars, nullptr, nullptr,
                               nullptr, nullptr);
  if (r != ERROR_SUCCESS) return FromSystem(r);
  name.assign(buffer, nChars);
  return RegResult::Ok;
}

RegResult CWin32Registry::QueryString(Key key, std::string_view name, std::string& value) {
  void* hKey = Resolve(key);
  if (hKey == nullptr) return RegResult::Error;
  const std::string valueName(name);
  DWORD dwType = 0;
  DWORD nBytes = 0;
  // Without a buffer this fetches just the type and size, so a wrong type or too long a value is
  // refused before memory is taken.
  LONG r = RegQueryValueExA(static_cast<HKEY>(hKey), valueName.c_str(), nullptr, &dwType, nullptr, &nBytes);
  if (r != ERROR_SUCCESS) return FromSystem(r);
  if (dwType != REG_SZ) return RegResult::WrongType;
  if (nBytes > VALUE_BYTES) return RegResult::Error;
  // The stored string need not end in a terminator: one more byte for it.
  std::string data(nBytes + 1, '\0');
  // nBytes still holds the first call's size: a value that has grown since fails here and gives
  // Error.
  r = RegQueryValueExA(static_cast<HKEY>(hKey), valueName.c_str(), nullptr, &dwType,
                       reinterpret_cast<BYTE*>(data.data()), &nBytes);
  if (r != ERROR_SUCCESS) return FromSystem(r);
  if (dwType != REG_SZ) return RegResult::WrongType;
  // "COM3" stored with its terminator has 5 bytes: data goes from 6 characters to 5, then to 4
  // below.
  data.resize(nBytes);
  while (!data.empty() && data.back() == '\0') data.pop_back();
  value = std::move(data);
  return RegResult::Ok;
}
