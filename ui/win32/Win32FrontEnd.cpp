#include "ui/win32/Win32FrontEnd.h"

#include "ui/win32/Win32MessageLoop.h"
#include "ui/win32/Win32UpdateView.h"

#include "platform/system/Win32.h"

#include <commctrl.h>

namespace {

class CWin32FrontEnd final : public IFrontEnd {
 public:
  CWin32FrontEnd() : m_view(m_loop) {
    // The current look of the controls (common controls 6, by the manifest).
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
  }

  IMessageLoop& Loop() override { return m_loop; }
  IUpdateView& View() override { return m_view; }

 private:
  CWin32MessageLoop m_loop;  // outlives the view, which tells it its dialog
  CWin32UpdateView m_view;
};

}  // namespace

std::unique_ptr<IFrontEnd> CreateWin32FrontEnd() { return std::make_unique<CWin32FrontEnd>(); }

bool Win32WindowUsable() {
  // A window station without a desktop (a service, Wine without a display)
  // cannot show one: try a hidden one.
  const HWND hProbe =
      CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (hProbe == nullptr) return false;
  DestroyWindow(hProbe);
  return true;
}
