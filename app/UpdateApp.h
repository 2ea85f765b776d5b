// The application: reads the settings, fills the port table and runs the
// update window until it closes.
#pragma once

#include "app/Settings.h"
#include "serial/LinkSeam.h"
#include "session/AttemptLog.h"
#include "session/FrontEnd.h"
#include "session/UpdateOutcome.h"

class CUpdateDlg;

class CUpdateApp {
 public:
  // Runs the whole program for the command-line text after the program name.
  // Returns false, as the window has already run and closed.
  BOOL InitInstance(const char* pszCommandLine, IFrontEnd& frontEnd, ISerialLink& link);

  // Who hears of each attempt (the update log); null for nobody.
  void SetAttemptObserver(IAttemptObserver* pObserver) { m_pAttemptObserver = pObserver; }

  // How the last update attempt ended.
  UpdateOutcome Outcome() const { return m_nOutcome; }

  // Copies the settings into the window's fields; a port row of -1 leaves
  // the window's own row and chooser.
  static void ApplySettings(const UpdateSettings& settings, CUpdateDlg& dlg);

 private:
  UpdateOutcome m_nOutcome = UpdateOutcome::None;
  IAttemptObserver* m_pAttemptObserver = nullptr;
};
