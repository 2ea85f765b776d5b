// The serial link as the update session sees it. The production link, with
// its writer and reader threads, and the in-memory test link both implement
// this seam.
#pragma once

#include <cstdint>

#include "platform/Types.h"

class ISerialLink {
 public:
  virtual ~ISerialLink() = default;

  virtual BOOL IsOpen() const = 0;  // the link's open flag
  virtual void StopThreads() = 0;   // no WM_SERIAL_RX follows once it returns
  virtual void Close() = 0;
  virtual void SetRts(BOOL bOn) = 0;
  virtual void Purge() = 0;
  // Queues n bytes for sending; returns how many were queued.
  virtual int Write(const std::uint8_t* pData, int n) = 0;
  // Takes the next received byte; false when none is waiting.
  virtual BOOL ReadByte(std::uint8_t& byte) = 0;
};

// A link that is never open: what the session has before a port is opened.
class CClosedLink final : public ISerialLink {
 public:
  BOOL IsOpen() const override { return FALSE; }
  void StopThreads() override {}
  void Close() override {}
  void SetRts(BOOL) override {}
  void Purge() override {}
  int Write(const std::uint8_t*, int) override { return 0; }
  BOOL ReadByte(std::uint8_t&) override { return FALSE; }
};
