// An in-memory link for session tests: records what is written and hands out
// bytes that a test queues.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "serial/LinkSeam.h"

class CFakeLink final : public ISerialLink {
 public:
  BOOL Open(IMessageLoop*, int nPort, int nBaud, char, int, int, int, std::uint32_t) override {
    opens.push_back({nPort, nBaud});
    lostReason.clear();
    bOpen = bOpenSucceeds;
    return bOpenSucceeds;
  }
  BOOL StartThreads(int) override { return bOpen; }
  BOOL IsOpen() const override { return bOpen; }
  void StopThreads() override { ++nStops; }
  void Close() override {
    ++nCloses;
    bOpen = FALSE;
  }
  void SetRts(BOOL bOn) override { rts.push_back(bOn); }
  void Purge() override { rx.clear(); }
  int Write(const std::uint8_t* pData, int n) override {
    if (duringWrite) std::exchange(duringWrite, nullptr)();
    writes.emplace_back(pData, pData + n);
    if (onWrite) onWrite(writes.back());
    return n;
  }
  BOOL IsLinePaced() const override { return bPaced; }
  void SetWindow(ILinkWindow* pNewWindow) override { pWindow = pNewWindow; }
  BOOL LineLost() const override { return !lostReason.empty(); }
  std::string LineLostReason() const override { return lostReason; }
  // The device goes away, as the link's reader finds it: the link closes.
  void Lose(std::string reason) {
    lostReason = std::move(reason);
    bOpen = FALSE;
  }
  SerialError OpenFailure() const override { return bOpenSucceeds ? SerialError::None : nOpenFailure; }
  BOOL ReadByte(std::uint8_t& byte) override {
    if (rx.empty()) return FALSE;
    byte = rx.front();
    rx.pop_front();
    return TRUE;
  }

  struct OpenCall {
    int nPort;
    int nBaud;
  };

  BOOL bOpen = FALSE;
  BOOL bOpenSucceeds = TRUE;
  SerialError nOpenFailure = SerialError::None;  // why a failed Open failed; None: not said
  BOOL bPaced = FALSE;
  ILinkWindow* pWindow = nullptr;  // the window the link was given  // the line paces its bytes at its nominal speed
  std::vector<OpenCall> opens;
  int nStops = 0;
  int nCloses = 0;
  std::vector<BOOL> rts;
  std::vector<std::vector<std::uint8_t>> writes;
  std::deque<std::uint8_t> rx;
  std::string lostReason;  // set by Lose until the next Open
  // Runs once inside the next Write before its bytes are taken, as a Write
  // that pumps messages while the transmit ring is full would.
  std::function<void()> duringWrite;
  // Told of every write once it is recorded; a device model answers here.
  std::function<void(const std::vector<std::uint8_t>&)> onWrite;
};
