// The update settings, as the command line gives them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/system/Types.h"

struct UpdateSettings {
  BOOL bSkipDiscovery = FALSE;
  int nPortRow = -1;        // -1: none given
  std::string strComTyped;  // a comN option with more than one digit, as typed ("com12"); empty: none
  BOOL bBaudSwitch = TRUE;
  BOOL bBrenzel = FALSE;
  BOOL bEvenParity = FALSE;
  BOOL bStopBit = FALSE;
  BOOL bLumatra = FALSE;
  BOOL bDspAvr = FALSE;
  BOOL bMega128 = FALSE;
  BOOL bAdr16 = FALSE;
  BOOL bJsp = FALSE;
  std::array<std::uint8_t, 4> jspBytes = {0x7F, 0x20, 0x01, 0x01};
  char cAddr1 = 'A';
  char cAddr2 = 'A';
  int nTimeoutFactor = 1;    // 1..9
  BOOL bConsole = FALSE;     // run in the terminal instead of a window
  BOOL bHelp = FALSE;        // print the options and the exit statuses, run nothing
  std::string strTraceFile;  // -trace=FILE: where the byte trace goes; empty: no trace
  BOOL bTraceCut = FALSE;    // the trace file name filled a whole token and may have been cut
  std::string strLogFile;    // -log=FILE: the update log, one line per attempt; empty: none given
  BOOL bLogCut = FALSE;      // the log file name filled a whole token and may have been cut
  BOOL bListPorts = FALSE;   // print the ports and end, without a window
  BOOL bVersion = FALSE;     // print the version and the release carried, run nothing
  std::string strStation;    // -station=NAME: the log's station column; empty: KELVORA_STATION, else the host
  std::string strOperator;   // -operator=NAME: the log's operator column; empty: KELVORA_OPERATOR
  // One of the program's own options in a wrong form (-log without '=FILE'):
  // what to tell the user. Empty when every one was right.
  std::string strBadOption;
};
