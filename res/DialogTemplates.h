// The layout of the program's dialogs, in dialog units, for the front ends to
// build their windows from.
#pragma once

namespace dlg {

struct Rect {
  int x, y, cx, cy;
};

struct ControlTemplate {
  int nId;           // -1 for a label without id
  const char* text;  // initial text
  Rect rect;
  bool bRightAligned = false;  // a label whose text ends at the right of its cell
};

// Dialog 102, the update window.
inline constexpr Rect UPDATE_DIALOG{0, 0, 288, 103};
inline constexpr ControlTemplate UPDATE_NEXT{1, "Next", {173, 82, 50, 14}};
inline constexpr ControlTemplate UPDATE_EXIT{2, "Exit", {231, 82, 50, 14}};
inline constexpr ControlTemplate UPDATE_STATUS{1002, "", {7, 7, 274, 64}};

// Dialog 142, the port chooser.
inline constexpr const char* PORT_CAPTION = "Update - choose serial interface";
inline constexpr Rect PORT_DIALOG{0, 0, 251, 114};
inline constexpr ControlTemplate PORT_GROUP{-1, "", {7, 7, 237, 73}};
inline constexpr ControlTemplate PORT_PROMPT{
    -1, "Please choose the serial port for the Update process:", {18, 24, 168, 8}};
inline constexpr ControlTemplate PORT_LABEL{-1, "Serial &Port:", {16, 51, 41, 8}, true};
inline constexpr ControlTemplate PORT_COMBO{1016, "", {64, 49, 170, 96}};
inline constexpr ControlTemplate PORT_OK{1, "OK", {137, 92, 50, 14}};
inline constexpr ControlTemplate PORT_CANCEL{2, "Cancel", {194, 92, 50, 14}};

// Dialog units to pixels for the template's font (8-point sans serif, whose
// average character cell is 6 by 13 pixels at 96 dpi).
constexpr int DluToPixelsX(int nDlu) { return nDlu * 6 / 4; }
constexpr int DluToPixelsY(int nDlu) { return nDlu * 13 / 8; }

}  // namespace dlg
