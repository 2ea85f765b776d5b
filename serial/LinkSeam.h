// The serial link as the update session sees it: the seam that the session,
// the trace and the tests hold. The production link (SerialLink.h), the
// trace's wrapper and the in-memory test links implement it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/serial/SerialDevice.h"
#include "platform/system/Types.h"

class IMessageLoop;

// Flow modes of Open; any other value acts as FLOW_NONE.
inline constexpr int FLOW_XONXOFF = 0;
inline constexpr int FLOW_HARDWARE = 1;
inline constexpr int FLOW_NONE = 2;
// Line events the reader announces; the session asks for received bytes only.
inline constexpr std::uint32_t EV_RXCHAR = 0x0001;
// Threads of StartThreads' mask.
inline constexpr int THREAD_WRITER = 1;
inline constexpr int THREAD_READER = 2;

// What the link asks of the window that owns it; all on the window's thread.
class ILinkWindow {
 public:
  virtual ~ILinkWindow() = default;
  // Runs the window's queued messages once.
  virtual void PumpMessages(BOOL bDialog) = 0;
  // nCount such passes.
  virtual void WaitPumping(BOOL bDialog, int nCount) = 0;
  virtual void SetWaitCursor(bool bWait) = 0;
};

class ISerialLink {
 public:
  virtual ~ISerialLink() = default;

  // Opens COM<nPort> with the given line settings; received bytes are
  // announced to pOwner with WM_SERIAL_RX. FALSE only when the port cannot be
  // opened at all.
  virtual BOOL Open(IMessageLoop* pOwner, int nPort, int nBaud, char cParity, int nDataBits, int nStopBits, int nFlow,
                    std::uint32_t dwEventMask) = 0;
  // Starts the writer (mask bit 1) and the reader (mask bit 2).
  virtual BOOL StartThreads(int nMask) = 0;
  virtual BOOL IsOpen() const = 0;  // the link's open flag
  virtual void StopThreads() = 0;   // no WM_SERIAL_RX follows once it returns
  virtual void Close() = 0;
  virtual void SetRts(BOOL bOn) = 0;
  virtual void Purge() = 0;
  // Queues n bytes for sending; returns how many were queued.
  virtual int Write(const std::uint8_t* pData, int n) = 0;
  // Takes the next received byte; false when none is waiting.
  virtual BOOL ReadByte(std::uint8_t& byte) = 0;
  // Waits until the bytes queued so far have gone to the port, at most their
  // time on the line at the current speed plus a margin, so that a dead line
  // cannot hold the caller; at once when the link is stopped or the device
  // went away. A link that sends as it queues has nothing to wait for.
  virtual void Flush() {}

  // The window whose messages the link runs while it waits (a full transmit
  // ring, a stop); without one it only waits.
  virtual void SetWindow(ILinkWindow* /*pWindow*/) {}

  // The open line carries bytes at its nominal speed (a UART, a USB-serial
  // bridge), so that an answer cannot begin before its request has crossed.
  virtual BOOL IsLinePaced() const { return FALSE; }

  // A new speed reaches the open line: FALSE for a network port whose
  // server keeps its line as configured, where a switch to a higher speed
  // would leave the device and the server apart.
  virtual BOOL SetsLineSpeed() const { return TRUE; }

  // Why the last Open gave FALSE, so that the question after the link's box
  // names the cause (Unreachable: a network port's server could not be
  // reached, refused, no route, no such name, no answer; not a port in use);
  // None after an Open that succeeded, or when the link cannot tell.
  virtual SerialError OpenFailure() const { return SerialError::None; }

  // The device went away since the last Open (a pulled adapter, a hang-up,
  // a connection reset, closed or timed out): the link closed itself and
  // stays closed until the next Open. The reason is the system's text, as
  // the link's box gave it.
  virtual BOOL LineLost() const { return FALSE; }
  virtual std::string LineLostReason() const { return {}; }

  // Queues the low 8 bits of nByte.
  void WriteByte(int nByte) {
    const auto byte = static_cast<std::uint8_t>(nByte & 0xFF);
    Write(&byte, 1);
  }
};

// A link that is never open.
class CClosedLink final : public ISerialLink {
 public:
  BOOL Open(IMessageLoop*, int, int, char, int, int, int, std::uint32_t) override { return FALSE; }
  BOOL StartThreads(int) override { return FALSE; }
  BOOL IsOpen() const override { return FALSE; }
  void StopThreads() override {}
  void Close() override {}
  void SetRts(BOOL) override {}
  void Purge() override {}
  int Write(const std::uint8_t*, int) override { return 0; }
  BOOL ReadByte(std::uint8_t&) override { return FALSE; }
};
