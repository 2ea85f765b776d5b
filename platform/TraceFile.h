// The file a byte trace goes to, opened the safe way: the name is used as
// given (no shell, no expansion), a symbolic link at its end is refused, and
// only a regular file is written (a FIFO or a device named by mistake is
// neither blocked on nor written to).
#pragma once

#include <string_view>

class CTraceFile {
 public:
  CTraceFile() = default;
  CTraceFile(const CTraceFile&) = delete;
  CTraceFile& operator=(const CTraceFile&) = delete;
  ~CTraceFile() { Close(); }

  // Creates or empties the file; 0, or the system's error number.
  int Open(const char* pszPath);
  void Close();
  bool IsOpen() const { return m_fd >= 0; }

  // Appends text in one write, so that each line is whole even when the
  // program ends right after.
  void Write(std::string_view text);

 private:
  int m_fd = -1;
};
