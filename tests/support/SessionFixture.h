// An update window wired to the virtual-time loop, the scripted view and the
// in-memory link, with the process-wide flags reset for each test.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "FakeLink.h"
#include "ScriptedView.h"
#include "SessionFlags.h"
#include "image/FirmwareImage.h"
#include "session/UpdateDlg.h"
#include "tests/support/VirtualMessageLoop.h"

// One-record images of each family, enough for the window to accept them.
inline const std::array<std::uint16_t, 1 + BINARY_RECORD_DATA> ONE_BINARY_RECORD{};
inline const std::array<std::uint16_t, 1 + TEXT_RECORD_DATA> ONE_TEXT_RECORD{};
inline const FirmwareImage BINARY_TEST_IMAGE{"KV-TEST01", IMAGE_KIND_BINARY, 0, 1, ONE_BINARY_RECORD.data()};
inline const FirmwareImage TEXT_TEST_IMAGE{"KV-TEST02", IMAGE_KIND_TEXT, 0, 1, ONE_TEXT_RECORD.data()};

// An update window of its own on a virtual-time loop, with the scripted view
// and the in-memory link: the fixture's, or a fresh one for each case of a
// table.
struct TestWindow {
  explicit TestWindow(const FirmwareImage& image = BINARY_TEST_IMAGE) : dlg(view, loop, link, image) {}
  CVirtualMessageLoop loop;
  CScriptedView view;
  CFakeLink link;
  CUpdateDlg dlg;
};

class SessionFixture : public ::testing::Test, protected TestWindow {
 protected:
  explicit SessionFixture(const FirmwareImage& image = BINARY_TEST_IMAGE) : TestWindow(image) {
    ResetSessionFlags();
    loop.SetTimeLimit(10 * 60 * 1000);
  }

  // Sends n timer messages of the tick timer straight to the handler.
  void TimerMessages(int n) {
    for (int i = 0; i < n; ++i) dlg.OnTimer(IDT_TICK);
  }
  void Ticks(int n) { TimerMessages(n * TIMER_MESSAGES_PER_TICK); }
};
