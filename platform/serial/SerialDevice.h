// The serial-device seam: one port as the link's logic needs it. The
// production device is termios on Linux (SerialDevicePosix.cpp) and an
// overlapped COM port on Windows (SerialDeviceWin32.cpp), chosen by the
// build; the link's tests run the termios one over pseudo-terminal pairs and
// use small fakes for refusals that a pseudo-terminal cannot produce.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/WakeEvent.h"

// What went wrong, as the link distinguishes it.
enum class SerialError {
  None,
  NotFound,      // no such device
  AccessDenied,  // no permission to use the device
  Busy,          // another program holds the port
  WouldBlock,    // nothing more can be transferred now; wait, then go on
  HungUp,        // the device went away (adapter pulled, far end closed, connection lost)
  Unreachable,   // a network port's server cannot be reached (refused, no route, time-out, unknown name)
  Unsupported,   // a setting the device does not take
  Failed,        // any other failure
};

struct SerialStatus {
  SerialError nError = SerialError::None;
  int nSystemCode = 0;  // the system's error number, 0 when none
  int nHolderPid = 0;   // Busy: the process that holds the port, when it can be seen
  // AccessDenied: the group whose members may use the device node, -1 when
  // unknown; bOwnerOnly when no group may (only its owner).
  int nGroupId = -1;
  bool bOwnerOnly = false;
  bool Ok() const { return nError == SerialError::None; }
};

// The one place that maps the system's error numbers to SerialError.
SerialStatus StatusFromSystemError(int nSystemCode);
// Statuses the link makes up itself, in the system's own error numbers, so
// that the text shown with them is the system's.
SerialStatus HungUpStatus();      // the device went away
SerialStatus NotOpenStatus();     // no port is open
SerialStatus BadSettingStatus();  // a line setting the port does not take

// Line settings as read from and written to a port.
struct SerialLine {
  int nBaud = 9600;    // bit/s
  char cParity = 'N';  // N, E, O, M or S
  int nDataBits = 8;
  int nStopBits = 1;      // 1 or 2
  bool bXonXoff = false;  // software flow control both ways
  bool bRtsCts = false;   // hardware flow control
  bool bRaiseDtr = true;  // DTR and RTS are raised once the line is set
  bool bRaiseRts = true;
};

// Time-outs of a port in milliseconds.
struct SerialTimeouts {
  int nReadIntervalMs = 0;
  int nReadTotalMultiplierMs = 0;
  int nReadTotalConstantMs = 0;
  int nWriteTotalMultiplierMs = 0;
  int nWriteTotalConstantMs = 0;
};

enum class SerialWait {
  Ready,     // the transfer can go on
  Released,  // the release event was set: stop waiting at once
  HungUp,    // the device went away
  Failed,    // the wait itself failed
};

class ISerialDevice {
 public:
  virtual ~ISerialDevice() = default;

  // Opens the device at path for reading and writing, exclusively: a port
  // that another program holds gives Busy. Transfers never block.
  virtual SerialStatus Open(const std::string& path) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // True when the device, open at a path, takes new line settings there
  // without being closed and opened again: a network port, whose new
  // connection could reset the server's port. A serial port is reopened.
  virtual bool SetsLineInPlace() const { return false; }
  // True when a new speed given to SetLine reaches the line. A network port
  // whose server keeps its own line gives false: raw TCP, and a server that
  // refused the com port control option or speaks no Telnet at all.
  virtual bool SetsLineSpeed() const { return true; }
  // The process that has the device at path open, when it can be seen; 0
  // otherwise. Asked once, after the last refused Open: the look may be slow.
  virtual int FindHolder(const std::string& /*path*/) { return 0; }

  virtual SerialStatus SetTimeouts(const SerialTimeouts& timeouts) = 0;
  // The line events the reader may wait for (EV_RXCHAR).
  virtual SerialStatus SetEventMask(std::uint32_t dwMask) = 0;
  virtual SerialStatus GetLine(SerialLine& line) = 0;
  virtual SerialStatus SetLine(const SerialLine& line) = 0;
  // Discards what is queued in the chosen directions.
  virtual void Purge(bool bTransmit, bool bReceive) = 0;
  virtual SerialStatus SetRts(bool bRaise) = 0;

  // Takes up to n bytes; nDone tells how many. WouldBlock (or fewer bytes
  // than offered) means: wait until writable, then write the rest.
  virtual SerialStatus Write(const std::uint8_t* pData, int n, int& nDone) = 0;
  // Reads up to n bytes of those waiting; nDone tells how many.
  virtual SerialStatus Read(std::uint8_t* pData, int n, int& nDone) = 0;
  // The number of received bytes waiting to be read.
  virtual SerialStatus InQueue(int& nWaiting) = 0;

  // Block until the device can be read from or written to; a set release
  // event ends the wait at once and wins over readiness.
  virtual SerialWait WaitReadable(const CWakeEvent& release) = 0;
  virtual SerialWait WaitWritable(const CWakeEvent& release) = 0;
  // Why the calling thread's last wait ended HungUp or Failed, in the
  // system's error number; nSystemCode is 0 when the device cannot tell.
  virtual SerialStatus LastWaitStatus() const { return {}; }
};

// The system's own serial device (termios, or a Windows COM port); the link
// opens ports through CreatePortDevice (netport/PortDevice.h), which also
// takes network addresses.
std::unique_ptr<ISerialDevice> CreateSystemSerialDevice();
