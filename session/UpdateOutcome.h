// How the last update attempt of a window ended, for the exit status of a
// scripted run.
#pragma once

enum class UpdateOutcome {
  None,                // no attempt has ended yet
  Success,             // the device holds the image
  SuccessUnconfirmed,  // updated, but the device did not confirm the checksum
  ProgrammingError,    // programming began and failed
  NoConnection,        // the device never answered
  Aborted,             // the user stopped the attempt
  ImageRefused,        // the image does not fit the device
  PortNotOpened,       // no port was chosen, or the chosen one did not open
  BadImage,            // the compiled-in image header is not valid
  NoTimer,             // the window's tick timer could not be started
  LineLost,            // the device or its server went away during the attempt
};
