// What the update log keeps of one connection attempt: plain values, filled
// by the session as the attempt goes and completed by the program.
#pragma once

#include <cstdint>
#include <string>

struct AttemptRecord {
  std::int64_t nStartSeconds = 0;  // since the epoch, when the attempt began
  int nUtcOffsetMinutes = 0;       // the local time zone's offset then, east positive
  std::int64_t nDurationMs = 0;
  std::string host;
  int nPort = 0;           // n of COMn; 0 when no port was chosen
  int nExitStatus = 0;     // the exit status the attempt gives
  int nMessage = 0;        // the number of the message that told the outcome; 0 none
  std::string outcome;     // its text, on one line
  std::string version;     // the program's
  std::string release;     // the name of the release the program carries
  unsigned nKind = 0;      // the release's kind word
  std::string family;      // "text" or "binary"
  std::string options;     // the options that change how the device is spoken to
  std::string devicePath;  // as the port table knows the port's device
  std::string deviceIdentity;
  std::string deviceAnswer;  // text family: the version answer; binary: the class bytes
  int nBaud = 0;             // bit/s; 0 when the port never opened
  int nRecords = 0;          // records or blocks of the image sent, each counted once
  int nSendings = 0;         // request frames sent while programming, sent again or not
  int nResends = 0;          // of those, the ones that repeated a request
  int nImageChecksum = -1;   // text family: the release's checksum; -1 none
  int nDeviceChecksum = -1;  // text family: the device's answer; -1 none
  std::string station;       // where: the production line's station, by default the host
  std::string operatorName;  // who ran the update; empty when not told
};
