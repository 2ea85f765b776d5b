// The byte trace for the support desk: a serial link that passes every call
// on to the real one and writes what happened to a trace, one timestamped
// line per frame sent or received, in hexadecimal with the frame decoded,
// and a line for each opening, closing, RTS change and purge. Nothing else
// in the program knows whether it runs traced.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "protocol/BinaryFrame.h"
#include "serial/LinkSeam.h"
#include "trace/LineBuffer.h"

class CTraceLink final : public ISerialLink {
 public:
  using LineWriter = std::function<void(std::string_view line)>;  // gets whole lines, "\n" included
  using Clock = std::function<std::int64_t()>;                    // milliseconds

  CTraceLink(ISerialLink& inner, LineWriter writeLine, Clock nowMs);
  ~CTraceLink() override;
  CTraceLink(const CTraceLink&) = delete;
  CTraceLink& operator=(const CTraceLink&) = delete;

  BOOL Open(IMessageLoop* pOwner, int nPort, int nBaud, char cParity, int nDataBits, int nStopBits, int nFlow,
            std::uint32_t dwEventMask) override;
  BOOL StartThreads(int nMask) override { return m_inner.StartThreads(nMask); }
  BOOL IsOpen() const override { return m_inner.IsOpen(); }
  void StopThreads() override;
  void Close() override;
  void SetRts(BOOL bOn) override;
  void Purge() override;
  int Write(const std::uint8_t* pData, int n) override;
  BOOL ReadByte(std::uint8_t& byte) override;
  void Flush() override { m_inner.Flush(); }
  // Tracing changes nothing of how the link behaves: the window it pumps,
  // whether the line is paced (the early-answer rule), whether its speed
  // can be set, why an open failed.
  void SetWindow(ILinkWindow* pWindow) override { m_inner.SetWindow(pWindow); }
  BOOL IsLinePaced() const override { return m_inner.IsLinePaced(); }
  BOOL SetsLineSpeed() const override { return m_inner.SetsLineSpeed(); }
  BOOL LineLost() const override { return m_inner.LineLost(); }
  std::string LineLostReason() const override { return m_inner.LineLostReason(); }
  SerialError OpenFailure() const override { return m_inner.OpenFailure(); }

 private:
  void StartLine(const char* pszWhat);
  void EndLine();
  void Note(const char* pszEvent);
  void FlushReceived();
  void NoteLoss();

  ISerialLink& m_inner;
  LineWriter m_writeLine;
  Clock m_nowMs;
  std::int64_t m_nStartMs;
  CLineBuffer m_line;
  // Received bytes wait here until their frame ends, the reading pauses or
  // something else is traced; a frame of the binary family with every byte
  // escaped fits.
  std::array<std::uint8_t, BINARY_FRAME_MAX> m_rx{};
  std::size_t m_nRx = 0;
  // An open was traced and its close not yet: the session closes a link more
  // than once on its way out, and the trace says "close" once per open.
  bool m_bOpenTraced = false;
  // The loss of the line of the last open is traced, once, when the window's
  // thread next uses the link (its reader announces the loss at once).
  bool m_bLossTraced = false;
};
