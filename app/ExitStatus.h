// The process exit status for each way an update can end; 0 only for a
// device that was updated. Scripts rely on these numbers: never renumber.
#pragma once

#include "session/UpdateOutcome.h"

inline constexpr int EXIT_UPDATED = 0;
inline constexpr int EXIT_PROGRAMMING_ERROR = 1;
inline constexpr int EXIT_NO_CONNECTION = 2;
inline constexpr int EXIT_ABORTED = 3;
inline constexpr int EXIT_IMAGE_REFUSED = 4;
inline constexpr int EXIT_NO_PORT = 5;
inline constexpr int EXIT_BAD_IMAGE = 6;
inline constexpr int EXIT_NO_FRONT_END = 7;
inline constexpr int EXIT_UPDATED_UNCONFIRMED = 8;  // updated; the device did not confirm the checksum
inline constexpr int EXIT_NO_TIMER = 9;
inline constexpr int EXIT_TRACE_FILE = 10;
inline constexpr int EXIT_BAD_OPTION = 11;  // an argument that cannot be passed on as given
inline constexpr int EXIT_OUTPUT = 12;      // what -help, -version or -ports print could not be written
inline constexpr int EXIT_LINE_LOST = 13;   // the device or its server went away during the attempt

constexpr int ExitStatusFor(UpdateOutcome outcome) {
  switch (outcome) {
    case UpdateOutcome::Success:
      return EXIT_UPDATED;
    case UpdateOutcome::SuccessUnconfirmed:
      return EXIT_UPDATED_UNCONFIRMED;
    case UpdateOutcome::ProgrammingError:
      return EXIT_PROGRAMMING_ERROR;
    case UpdateOutcome::NoConnection:
      return EXIT_NO_CONNECTION;
    case UpdateOutcome::ImageRefused:
      return EXIT_IMAGE_REFUSED;
    case UpdateOutcome::PortNotOpened:
      return EXIT_NO_PORT;
    case UpdateOutcome::BadImage:
      return EXIT_BAD_IMAGE;
    case UpdateOutcome::NoTimer:
      return EXIT_NO_TIMER;
    case UpdateOutcome::LineLost:
      return EXIT_LINE_LOST;
    case UpdateOutcome::Aborted:
    case UpdateOutcome::None:
      break;
  }
  return EXIT_ABORTED;  // the window closed before an attempt ended
}
