// Prints how long a session wait takes in virtual time: a 12-second reply
// time-out (48 ticks, 240 timer messages) should take microseconds.
#include <chrono>
#include <cstdio>

#include "FakeLink.h"
#include "ScriptedView.h"
#include "session/UpdateDlg.h"
#include "tests/support/VirtualMessageLoop.h"

int main() {
  constexpr int RUNS = 1000;
  constexpr int TICKS = 48;
  const auto start = std::chrono::steady_clock::now();
  for (int run = 0; run < RUNS; ++run) {
    CVirtualMessageLoop loop;
    CScriptedView view;
    CFakeLink link;
    CUpdateDlg dlg(view, loop, link);
    loop.SetTimer(IDT_TICK, TICK_TIMER_PERIOD_MS);
    dlg.WaitWhile(TRUE, [&] { return dlg.m_nWaitTicks < TICKS; });
  }
  const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / RUNS;
  std::printf("a wait of %d ticks (%d s of device time) in virtual time: %.1f us\n", TICKS, TICKS / 4, us);
  return 0;
}
