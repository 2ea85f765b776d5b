// The device's end of the line: a pseudo-terminal whose other end is linked
// as DIR/comN for the program to open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace loadersim {

struct LineSettings {
  int nBaud = 0;
  int nStopBits = 1;
  bool operator==(const LineSettings&) const = default;
};

class CPtyLine {
 public:
  CPtyLine() = default;
  CPtyLine(const CPtyLine&) = delete;
  CPtyLine& operator=(const CPtyLine&) = delete;
  ~CPtyLine();

  // Creates the pseudo-terminal and the link; on failure says why in error.
  bool Open(const std::string& strComDir, int nCom, std::string& error);
  // Hangs up: the program's end reads end of file from now on.
  void Close();

  int Fd() const { return m_nMaster; }
  const std::string& LinkPath() const { return m_strLink; }
  // What the program set on its end (the parity bit is not kept by a pseudo-terminal).
  LineSettings Settings() const;
  // Bytes from the program; 0 when none are waiting or its end is closed.
  std::size_t Read(std::uint8_t* pData, std::size_t nMax);
  // False when the bytes could not all be written (the program does not read).
  bool Write(const std::uint8_t* pData, std::size_t n);
  // True while no program has its end open.
  bool Idle() const;

 private:
  int m_nMaster = -1;
  std::string m_strLink;
  std::string m_strSlave;
};

}  // namespace loadersim
