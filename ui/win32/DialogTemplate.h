// A dialog template built in memory, as the system's dialog manager reads
// it: the layouts of res/DialogTemplates.h in dialog units, with the
// template's 8-point font, so that the dialog scales with the system's font
// and the monitor's DPI as every dialog of the system does.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "res/DialogTemplates.h"

class CDialogTemplate {
 public:
  // Predefined control classes.
  static constexpr std::uint16_t BUTTON = 0x0080;
  static constexpr std::uint16_t STATIC = 0x0082;
  static constexpr std::uint16_t COMBOBOX = 0x0085;

  CDialogTemplate(std::uint32_t dwStyle, std::uint32_t dwExStyle, const dlg::Rect& rect, std::string_view caption);

  // Adds a control; nId -1 for a label without id.
  void Add(std::uint16_t nClass, std::uint32_t dwStyle, const dlg::ControlTemplate& control);

  // The template, for CreateDialogIndirectParam and DialogBoxIndirectParam.
  const void* Data() const { return m_words.data(); }

 private:
  void Word(std::uint16_t w) { m_words.push_back(w); }
  void Dword(std::uint32_t dw);
  void Text(std::string_view text);  // as UTF-16, with its terminator
  void AlignDword();

  std::vector<std::uint16_t> m_words;
  std::size_t m_nCountAt = 0;  // where the count of controls sits
};
