// An update window in virtual time against the emulator's device library:
// the whole main line, connect and programming run as they do on a cable,
// in milliseconds of real time.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "ScriptedView.h"
#include "SessionFlags.h"
#include "SimLink.h"
#include "ports/PortTable.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "session/UpdateDlg.h"
#include "tests/support/VirtualMessageLoop.h"
#include "tools/loader-sim/Device.h"

inline const Message EXIT_BUTTON{WM_COMMAND, IDCANCEL, 0};
inline const Message NEXT_BUTTON{WM_COMMAND, IDOK, 0};
inline const Message ESC_KEY{WM_KEYDOWN, VK_ESCAPE, 0};

// Runs action on the window's thread once condition holds, looking every
// timer period.
inline void RunWhen(CVirtualMessageLoop& loop, const std::function<bool()>& condition,
                    const std::function<void()>& action) {
  loop.ScheduleAfter(TICK_TIMER_PERIOD_MS, [&loop, condition, action] {
    if (condition()) {
      action();
    } else {
      RunWhen(loop, condition, action);
    }
  });
}

// Device options that fit an image of the given family.
inline loadersim::DeviceOptions DeviceFor(const FirmwareImage& image) {
  loadersim::DeviceOptions options;
  options.family = image.IsBinary() ? loadersim::Family::Binary : loadersim::Family::Text;
  options.expectedFlash = loadersim::ImageFlash(image);
  // Bytes take their time on the line, as on a cable: an answer that came
  // sooner than its request could have crossed the line is set aside there.
  options.bPace = true;
  return options;
}

class SimSession {
 public:
  explicit SimSession(const loadersim::DeviceOptions& options, const FirmwareImage& image = g_image)
      : m_image(image), device(options), link(loop, device), dlg(view, loop, link, image) {
    ResetSessionFlags();
    ResetPortTable(g_portTable);
    dlg.m_bChoosePort = FALSE;  // as with -com1
    dlg.m_nPortIndex = 0;
    dlg.m_bBrenzel = options.bBrenzel;
    dlg.m_bLumatra = options.bLumatra;
    dlg.m_bDspAvr = options.bDspAvr;
    dlg.m_bAdr16 = options.bAdr16;
    link.bPaced = options.bPace ? TRUE : FALSE;  // a device that paces its bytes sits on a paced line
    loop.SetTimeLimit(std::int64_t{2} * 3600 * 1000);
  }

  void When(const std::function<bool()>& condition, const std::function<void()>& action) {
    RunWhen(loop, condition, action);
  }

  // Attempts as a person makes them: Next (or the given key) each time the
  // window offers it, Exit at the last offer.
  int RunAttempts(int nAttempts, const Message& next = NEXT_BUTTON) {
    OnEachOffer(nAttempts, next);
    return dlg.DoModal();
  }
  // One attempt as a script runs it: Exit as soon as the window offers Next.
  int RunOneAttempt() { return RunAttempts(1); }

  bool Showed(UINT nId) const { return ShowedText(LoadString(nId)); }
  bool ShowedText(const std::string& text) const {
    return std::find(view.statusTexts.begin(), view.statusTexts.end(), text) != view.statusTexts.end();
  }
  bool FlashHoldsImage() const { return loadersim::CompareFlash(device.Flash(), m_image) == -1; }
  std::string Boxes() const {
    std::string texts;
    for (const CScriptedView::Box& box : view.boxes) texts += box.text + ";";
    return texts;
  }
  // The attempt updated the device without a word of trouble.
  void ExpectUpdated() const {
    EXPECT_EQ(Boxes(), "");
    EXPECT_EQ(dlg.Outcome(), UpdateOutcome::Success);
    EXPECT_TRUE(FlashHoldsImage());
  }

 private:
  void OnEachOffer(int nAttempts, const Message& next) {
    When([this] { return view.bNextEnabled; },
         [this, nAttempts, next] {
           if (nAttempts <= 1) {
             loop.PostMessage(EXIT_BUTTON);
             return;
           }
           loop.PostMessage(next);
           When([this] { return !view.bNextEnabled; }, [this, nAttempts, next] { OnEachOffer(nAttempts - 1, next); });
         });
  }

  const FirmwareImage& m_image;

 public:
  CVirtualMessageLoop loop;
  CScriptedView view;
  loadersim::CLoaderDevice device;
  CSimLink link;
  CUpdateDlg dlg;
};
