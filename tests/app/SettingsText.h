// A one-line description of the settings, so a failed comparison shows every
// field side by side.
#pragma once

#include <cstdio>
#include <string>

#include "app/Settings.h"

inline std::string SettingsText(const UpdateSettings& s) {
  char text[640];
  std::snprintf(text, sizeof text,
                "skip=%d row=%d baud=%d brenzel=%d even=%d stop=%d lumatra=%d dspavr=%d mega128=%d adr16=%d "
                "jsp=%d %02X%02X%02X%02X addr=%c%c to=%d console=%d help=%d trace=[%s]%s%s%s%s%s%s%s%s",
                s.bSkipDiscovery, s.nPortRow, s.bBaudSwitch, s.bBrenzel, s.bEvenParity, s.bStopBit, s.bLumatra,
                s.bDspAvr, s.bMega128, s.bAdr16, s.bJsp, s.jspBytes[0], s.jspBytes[1], s.jspBytes[2], s.jspBytes[3],
                s.cAddr1, s.cAddr2, s.nTimeoutFactor, s.bConsole, s.bHelp, s.strTraceFile.c_str(),
                s.bTraceCut ? " cut" : "", s.bVersion ? " version" : "", s.bListPorts ? " ports" : "",
                s.strBadOption.empty() ? "" : " refused", s.strLogFile.empty() ? "" : " log=", s.strLogFile.c_str(),
                s.strStation.empty() ? "" : " station=", s.strStation.c_str());
  std::string all = text;
  if (!s.strOperator.empty()) all += " operator=" + s.strOperator;
  return all;
}
