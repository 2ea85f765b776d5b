#include "platform/PortPath.h"

#include <sys/stat.h>

#include <cstdlib>

std::string ResolvePortPath(int nPort) {
  if (nPort < 1) return {};
  const char* pszDir = std::getenv("KELVORA_COM_DIR");
  if (pszDir == nullptr || *pszDir == '\0') return {};
  std::string path = std::string(pszDir) + "/com" + std::to_string(nPort);
  struct stat info = {};
  // The entry may be a link to a device that is gone: open reports that.
  if (lstat(path.c_str(), &info) != 0) return {};
  return path;
}
