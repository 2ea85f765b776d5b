// The session's process-wide flags, put back as a fresh program has them, so
// that each test's window starts like the first.
#pragma once

#include "session/UpdateDlg.h"

inline void ResetSessionFlags() {
  g_nTickDivider = 0;
  g_bInTimer = FALSE;
  g_bAbort = FALSE;
  g_bAbortEnabled = FALSE;
}
