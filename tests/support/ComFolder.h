// A ports folder of the test's own (KELVORA_COM_DIR): COM<n> is a link to a
// device or a file holding a network address. Removed with the folder.
// POSIX.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

class CComFolder {
 public:
  CComFolder() {
    char dirTemplate[] = "/tmp/kelvora-com-XXXXXX";
    if (mkdtemp(dirTemplate) != nullptr) m_dir = dirTemplate;
    setenv("KELVORA_COM_DIR", m_dir.c_str(), 1);
  }
  ~CComFolder() {
    unsetenv("KELVORA_COM_DIR");
    std::error_code error;
    std::filesystem::remove_all(m_dir, error);
  }
  CComFolder(const CComFolder&) = delete;
  CComFolder& operator=(const CComFolder&) = delete;

  const std::string& Dir() const { return m_dir; }
  void MapPort(int nPort, const std::string& target) const {
    std::error_code error;
    std::filesystem::create_symlink(target, m_dir + "/com" + std::to_string(nPort), error);
  }
  void MapAddress(int nPort, const std::string& address) const {
    std::ofstream(m_dir + "/com" + std::to_string(nPort)) << address << "\n";
  }

 private:
  std::string m_dir;
};
