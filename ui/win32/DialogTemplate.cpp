#include "ui/win32/DialogTemplate.h"

#include "platform/system/Win32.h"

namespace {

constexpr std::uint16_t FONT_POINTS = 8;
constexpr std::string_view FONT_FACE = "MS Shell Dlg";  // the system's dialog font (Tahoma, Segoe UI)

}  // namespace

CDialogTemplate::CDialogTemplate(std::uint32_t dwStyle, std::uint32_t dwExStyle, const dlg::Rect& rect,
                                 std::string_view caption) {
  Dword(dwStyle | DS_SETFONT);
  Dword(dwExStyle);
  m_nCountAt = m_words.size();
  Word(0);  // controls, counted as they are added
  Word(static_cast<std::uint16_t>(rect.x));
  Word(static_cast<std::uint16_t>(rect.y));
  Word(static_cast<std::uint16_t>(rect.cx));
  Word(static_cast<std::uint16_t>(rect.cy));
  Word(0);  // no menu
  Word(0);  // the dialog class
  Text(caption);
  Word(FONT_POINTS);
  Text(FONT_FACE);
}

void CDialogTemplate::Add(std::uint16_t nClass, std::uint32_t dwStyle, const dlg::ControlTemplate& control) {
  AlignDword();
  Dword(dwStyle | WS_CHILD | WS_VISIBLE);
  Dword(0);
  Word(static_cast<std::uint16_t>(control.rect.x));
  Word(static_cast<std::uint16_t>(control.rect.y));
  Word(static_cast<std::uint16_t>(control.rect.cx));
  Word(static_cast<std::uint16_t>(control.rect.cy));
  Word(static_cast<std::uint16_t>(control.nId));  // -1 becomes 0xFFFF, the id of a label
  Word(0xFFFF);
  Word(nClass);
  Text(control.text);
  Word(0);  // no creation data
  ++m_words[m_nCountAt];
}

void CDialogTemplate::Dword(std::uint32_t dw) {
  Word(static_cast<std::uint16_t>(dw & 0xFFFF));
  Word(static_cast<std::uint16_t>(dw >> 16));
}

void CDialogTemplate::Text(std::string_view text) {
  // The program's texts are ASCII.
  for (const char c : text) Word(static_cast<std::uint8_t>(c));
  Word(0);
}

void CDialogTemplate::AlignDword() {
  // The vector's storage is aligned for DWORDs; the offset is what counts.
  if (m_words.size() % 2 != 0) Word(0);
}
