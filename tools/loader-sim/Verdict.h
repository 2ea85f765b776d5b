// What the run ends with: the release the flash should hold, the comparison,
// and the flash written out.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/mkimage/SparseMemory.h"
#include "tools/mkimage/TableReader.h"

namespace loadersim {

// Reads an Intel HEX release; a file that is not valid is refused with its
// name and line in error.
std::optional<mkimage::SparseMemory> LoadRelease(const std::string& strPath, std::string& error);

// Reads a release delivered as a table of records with nValues values each;
// a file that is not valid is refused with its name and line in error.
std::optional<std::vector<mkimage::TableRecord>> LoadReleaseTable(const std::string& strPath, std::size_t nValues,
                                                                  std::string& error);

// The data bytes of a table's records (all values but the last two).
mkimage::SparseMemory TableMemory(const std::vector<mkimage::TableRecord>& table);

// The flash the release leaves: its bytes, erased elsewhere.
std::vector<std::uint8_t> ReleaseFlash(const mkimage::SparseMemory& release);

// First address whose byte the release gives and the flash does not hold, or -1.
int FirstDifference(const std::vector<std::uint8_t>& flash, const mkimage::SparseMemory& release);

bool WriteFlashFile(const std::string& strPath, const std::vector<std::uint8_t>& flash, std::string& error);

}  // namespace loadersim
