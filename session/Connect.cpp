// The connect handshake: polls a device that is being switched on, wakes the
// variants that need it, identifies the device and learns its reserved range.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>

#include "protocol/Packets.h"
#include "protocol/ReplyFields.h"
#include "protocol/TextFrame.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "session/DeviceFamily.h"
#include "session/DeviceRecords.h"
#include "session/UpdateDlg.h"

namespace {

constexpr int CONNECT_POLLS = 5000;        // at least 500 s: polls go out at most every 100 ms
constexpr int POLLS_PER_DISPLAY_STEP = 5;  // the prompt counts down from 1000
constexpr int POLLS_PER_RTS_PULSE = 50;
constexpr int RTS_LOW_TICKS = 3;
constexpr int POLL_DUE_TIMER_MESSAGES = 1;  // a poll goes out once m_nPollTicks is above this
constexpr int VERSION_REQUESTS_BEFORE_GREETING = 3;
constexpr int LUMATRA_WAKE_REARM_TICKS = 20;
constexpr int CONNECT_PASSES = 100;
constexpr int SPEED_SWITCH_PASSES = 500;
constexpr int CONTROL_RECORD_TICKS = 23;
constexpr int LAST_CONTROL_RECORD_TICKS = 12;
constexpr int CONTROL_RECORD_TRIES = 3;
// Which request an answer belongs to. The loader takes one frame at a time
// and answers in order, but any answer may be lost, sent twice (the copy at
// once) or late, up to its request's time-out; the texts prove nothing (a
// range can read like a date, version answers differ from one to the next).
// So the handshake keeps the deadlines of the sendings whose answers may
// still come, and sends the first request of a step only when none can:
// every later reply then answers that step's request, whichever of its
// sendings. A reply that is no copy (one that begins at once after the last
// reply may be one) answers the oldest owed sending or a later one, whose
// answers then can no longer come: it takes the oldest off. A greeting
// poll's answer may come for the resend interval, a version or range
// request's for a request's time-out (DeviceFamily), both times the time-out
// factor. The greeting polls keep their pace; a slow device costs one wait of
// its answer time between the greeting and the version request. A request
// of a later step unanswered for the resend interval goes out again; the
// binary family's answers echo their request, and its first information
// request needs no wait.
constexpr std::int64_t COPY_MS = 2 * std::int64_t{TICK_TIMER_PERIOD_MS};
// A wake-up reply lost on the way: the program says its part again.
constexpr int BRENZEL_WAKE_RESEND_TICKS = 6;
constexpr int LUMATRA_WAKE_RESEND_TICKS = 4;
// Looking for the device's speed when it did not acknowledge the switch: "L"
// at each speed, answered within this many ticks.
constexpr int SPEED_PROBE_TICKS = 8;
constexpr int SPEED_PROBE_ROUNDS = 2;

constexpr int REPLY_HELLO_LENGTH = 6;  // four bytes and the CRC
constexpr int REPLY_INFO_LENGTH = 17;  // fifteen bytes and the CRC
constexpr int INFO_CLASS_HI_AT = 9;
constexpr int INFO_CLASS_LO_AT = 8;
constexpr char SINGLE_FE = static_cast<char>(0xFE);

// Identification steps and wake-up states of one call.
enum ConnectStep { STEP_GREETING = 0, STEP_VERSION = 1, STEP_RANGE = 2 };
enum WakeState { WAKE_NONE = 0, WAKE_WAIT_ACK = 1, WAKE_BRENZEL_SENT = 2, WAKE_LUMATRA_ECHOED = 3 };

// Offered speed digit -> m_nBaudIndex: 57600 for 2, 19200 for 1, 38400 for 3,
// 9600 for the rest.
int BaudIndexForDigit(int nDigit) {
  switch (nDigit) {
    case 1:
      return 1;
    case 2:
      return 0;
    case 3:
      return 6;
    default:
      return 2;
  }
}

bool AddressCharUnusable(const std::string& addr) {
  const auto c = addr.empty() ? 0 : static_cast<unsigned char>(addr[0]);
  return c < '?' || c == static_cast<unsigned char>(ADDR_WILDCARD);
}

}  // namespace

struct CUpdateDlg::ConnectState {
  BOOL bPulse = FALSE;
  int nWake = WAKE_NONE;
  int nStep = STEP_GREETING;
  int nCountdown = CONNECT_POLLS;
  int nVersionRequests = 0;
  BOOL bAddressToggle = FALSE;
  int nSpeedDigit = -1;
  std::string address;
  BOOL bAskAgain = FALSE;             // the step's last answer was refused: ask again at once
  std::int64_t nWakeSaidMs = 0;       // when the program last said its part of the wake-up
  std::int64_t nLastGreetingMs = -1;  // the last greeting poll sent

  // The answers owed (see the head of this file).
  std::deque<std::int64_t> owed;  // deadlines, oldest sending first
  std::int64_t nLastReplyMs = 0;
  int nStepSendings = 0;  // of the step's request since the step began
  std::int64_t nStepFirstSendMs = 0;

  void Enter(int nNewStep) {
    nStep = nNewStep;
    nStepSendings = 0;
    bAskAgain = FALSE;
  }
  void Owe(std::int64_t nDeadlineMs) { owed.push_back(nDeadlineMs); }
  void SentStepRequest(std::int64_t nNowMs, std::int64_t nDeadlineMs) {
    Expire(nNowMs);  // a device that never answers leaves no growing list
    Owe(nDeadlineMs);
    if (nStepSendings++ == 0) nStepFirstSendMs = nNowMs;
    bAskAgain = FALSE;
  }
  void Replied(std::int64_t nStartMs, std::int64_t nNowMs) {
    Expire(nNowMs);
    const bool bMayBeCopy = nStartMs < nLastReplyMs + COPY_MS;
    if (!bMayBeCopy && !owed.empty()) owed.pop_front();
    nLastReplyMs = nNowMs;
  }
  bool AnythingOwed(std::int64_t nNowMs) {
    Expire(nNowMs);
    return !owed.empty() || nNowMs < nLastReplyMs + COPY_MS;
  }
  // The reply began after the step's first sending: it answers the step's request.
  bool AnswersStep(std::int64_t nStartMs) const { return nStepSendings > 0 && nStartMs >= nStepFirstSendMs; }

 private:
  void Expire(std::int64_t nNowMs) {
    while (!owed.empty() && owed.front() <= nNowMs) owed.pop_front();
  }
};

BOOL CUpdateDlg::Connect(BOOL bPulse) {
  ConnectState state;
  state.address = m_strAddr1 + m_strAddr2;
  const DeviceFamily& family = Family();
  if (family.wake != WakeVariant::Brenzel) m_bBrenzel = FALSE;
  if (family.wake != WakeVariant::Lumatra) m_bLumatra = FALSE;
  if (g_bAbort) return FALSE;

  // The range this device gives, never one an earlier device left.
  m_nDevLo = 0x0000;
  m_nDevHi = 0xFFFF;
  m_bDevClassKnown = family.bLearnsClass ? FALSE : TRUE;
  m_nRangeRefusal = 0;
  state.bPulse = bPulse;
  if (m_bBrenzel || m_bLumatra) {
    state.bPulse = FALSE;
    state.nWake = WAKE_WAIT_ACK;
  }
  m_answers.ForgetHandshake();
  m_link.Purge();
  PumpMessages(TRUE);
  state.nLastReplyMs = m_loop.NowMs() - COPY_MS;
  if (!m_bBinary && state.bPulse) {
    m_nReply = REPLY_NONE;
    m_link.Write(FRAME_PULSE.data(), static_cast<int>(FRAME_PULSE.size()));
    SendText("!BB", FALSE);
    state.Owe(m_loop.NowMs() + AnswerTicksMs(family.nResendTicks));
    WaitPumping(TRUE, CONNECT_PASSES);
  }
  m_nAliveTicks = 0;
  m_nPollTicks = POLL_DUE_TIMER_MESSAGES + 1;

  BOOL bIdentified = ConnectLoop(state);
  // Nothing the handshake sent may be answered once the next exchange runs.
  if (bIdentified && !m_bBinary) {
    bIdentified = ConnectSettled(state);
  } else if (bIdentified && state.nLastGreetingMs >= 0) {
    // Greetings are the binary barrier's request: the answer book cannot
    // tell a barrier's answer from theirs while they may still come.
    m_answers.ExpectBarrierLikeUntil(state.nLastGreetingMs + RequestLimit(family) * TICK_MS);
  }
  if (bIdentified) ConnectIdentified(state);
  if (family.bAddressed && (AddressCharUnusable(m_strAddr1) || AddressCharUnusable(m_strAddr2))) {
    // Filled, not assigned from a literal: GCC 12 at -O3 takes the latter
    // for an overlapping copy (-Wrestrict).
    m_strAddr1.assign(1, 'A');
    m_strAddr2.assign(1, 'A');
  }
  return bIdentified;
}

std::int64_t CUpdateDlg::AnswerTicksMs(int nTicks) const {
  return std::int64_t{nTicks} * std::max(1, m_nTimeoutFactor) * TICK_MS;
}

BOOL CUpdateDlg::ConnectLoop(ConnectState& state) {
  for (;;) {
    WaitPumping(TRUE, CONNECT_PASSES);
    if (state.nStep == STEP_VERSION && state.nVersionRequests > VERSION_REQUESTS_BEFORE_GREETING) {
      state.Enter(STEP_GREETING);
    }
    if (m_bLumatra && m_nAliveTicks > LUMATRA_WAKE_REARM_TICKS) {
      state.nWake = WAKE_WAIT_ACK;
      m_nAliveTicks = 0;
    }
    ConnectWakeResend(state);
    BOOL bActed = TRUE;
    if (m_nReply == REPLY_NONE && m_nPollTicks > POLL_DUE_TIMER_MESSAGES) {
      ConnectPoll(state);
    } else if (m_nReply == REPLY_COMPLETE) {
      if (ConnectReply(state)) return TRUE;
    } else if (m_nReply == REPLY_SINGLE_BYTE) {
      ConnectSingleByte(state);
    } else {
      bActed = FALSE;
    }
    if (state.nCountdown == 0 || !m_link.IsOpen() || g_bAbort || m_bQuit) return FALSE;
    // Nothing to do until a tick or an answer arrives: sleep until then.
    if (!bActed) m_loop.WaitMessage();
  }
}

// The device's reply to the program's part of the wake-up may be lost: it is
// said again after a resend interval (a device that repeats its own part
// needs none of this).
void CUpdateDlg::ConnectWakeResend(ConnectState& state) {
  const std::int64_t nSinceMs = m_loop.NowMs() - state.nWakeSaidMs;
  if ((m_bBrenzel && state.nWake == WAKE_BRENZEL_SENT && nSinceMs >= BRENZEL_WAKE_RESEND_TICKS * TICK_MS) ||
      (m_bLumatra && state.nWake == WAKE_LUMATRA_ECHOED && nSinceMs >= LUMATRA_WAKE_RESEND_TICKS * TICK_MS)) {
    ConnectSayWake(state);
  }
}

// The program's part of the wake-up in the state it has reached: brenzel's
// sequence, or lumatra's ACK that echoes the device's.
void CUpdateDlg::ConnectSayWake(ConnectState& state) {
  if (state.nWake == WAKE_BRENZEL_SENT) {
    m_link.Write(SEQ_BRENZEL_WAKE.data(), static_cast<int>(SEQ_BRENZEL_WAKE.size()));
  } else {
    m_link.WriteByte(ACK);
  }
  state.nWakeSaidMs = m_loop.NowMs();
}

// Whether the step's request may go out in this poll: the greeting on its
// pace; the first request of a later step once nothing else can be
// answered; then again after its answer was refused or is overdue.
BOOL CUpdateDlg::ConnectMaySend(ConnectState& state) {
  if (state.nStep == STEP_GREETING) return TRUE;
  if (state.nStepSendings == 0) return Family().bAnswersEcho || !state.AnythingOwed(m_loop.NowMs());
  return state.bAskAgain || m_nSendTicks >= Family().nResendTicks;
}

// Every poll counts down, whether it sends, waits for an answer owed or (while
// the device wakes) has nothing to send: the attempt lasts its full time.
void CUpdateDlg::ConnectPoll(ConnectState& state) {
  const int nDisplay = state.nCountdown / POLLS_PER_DISPLAY_STEP;
  --state.nCountdown;
  const std::string text = state.nWake == WAKE_NONE
                               ? FormatString(IDS_CONNECTING, state.address.c_str(), nDisplay)
                               : FormatString(IDS_CONNECTING_WAKE, nDisplay, state.nWake == WAKE_WAIT_ACK ? '+' : '*');
  if (state.bPulse && state.nStep == STEP_GREETING && state.nCountdown % POLLS_PER_RTS_PULSE == 0) {
    ConnectRtsPulse(state);
  }
  m_wndStatus.SetWindowText(text);
  m_nPollTicks = 0;
  if (!ConnectMaySend(state)) return;

  // A device that is waking is greeted by the wake-up dialogue instead.
  bool bSent = false;
  if (state.nStep == STEP_GREETING) {
    bSent = state.nWake == WAKE_NONE && Family().pfnSendPoll(*this) == 0;
  } else if (m_bBinary) {
    bSent = state.nWake == WAKE_NONE && SendBinary(PKT_INFO, BF_REQUEST) == 0;
  } else if (state.nStep == STEP_VERSION) {
    bSent = SendText(m_bBaudSwitch ? "v1" : "v", TRUE) == 0;
    ++state.nVersionRequests;
  } else {
    bSent = SendText("L", TRUE) == 0;  // "L" is answered with the range
  }
  if (!bSent) return;
  const std::int64_t nNowMs = m_loop.NowMs();
  if (state.nStep == STEP_GREETING) state.nLastGreetingMs = nNowMs;
  const int nAnswerTicks = state.nStep == STEP_GREETING ? Family().nResendTicks : Family().nTimeoutTicks;
  state.SentStepRequest(nNowMs, nNowMs + AnswerTicksMs(nAnswerTicks));
  m_nSendTicks = 0;
}

// RTS drops for three ticks while a pulse frame and a greeting go out.
void CUpdateDlg::ConnectRtsPulse(ConnectState& state) {
  m_link.SetRts(FALSE);
  m_link.Write(FRAME_PULSE.data(), static_cast<int>(FRAME_PULSE.size()));
  if (!m_bBinary) {
    state.bAddressToggle = !state.bAddressToggle;
    SendText("!BB", state.bAddressToggle);
    state.Owe(m_loop.NowMs() + AnswerTicksMs(Family().nResendTicks));
  } else {
    Family().pfnSendPoll(*this);  // the hello
    state.nLastGreetingMs = m_loop.NowMs();
  }
  m_nSendTicks = 0;
  WaitWhile(TRUE, [this] { return m_nSendTicks < RTS_LOW_TICKS; });
  m_link.SetRts(TRUE);
}

// A complete reply; TRUE when it identifies the device.
BOOL CUpdateDlg::ConnectReply(ConnectState& state) {
  m_nReply = REPLY_NONE;
  const bool bAnswersStep = state.AnswersStep(m_nRxStartMs);
  state.Replied(m_nRxStartMs, m_loop.NowMs());
  switch (state.nStep) {
    case STEP_GREETING:
      // Any text frame is a sign of life; nothing is read from it.
      if (!m_bBinary || (m_binReply.nLength == REPLY_HELLO_LENGTH && m_binReply.data[BP_REP_CMD] == CMD_HELLO)) {
        if (!m_bBinary) m_answers.Handshake().NoteGreeting(m_strReply);
        state.Enter(STEP_VERSION);
        state.nVersionRequests = 0;
        m_nPollTicks = POLL_DUE_TIMER_MESSAGES + 1;
      }
      return FALSE;
    case STEP_VERSION:
      if (m_bBinary) {
        if (m_bLumatra) {
          m_nDevLo = 0xFC00;
          m_nDevHi = 0x3FFF;
        }
        // A reply of another command (a greeting's, late) is none: it echoes its request.
        if (m_binReply.nLength != REPLY_INFO_LENGTH || m_binReply.data[BP_REP_CMD] != CMD_INFO) return FALSE;
        return ConnectInfoAnswer();
      }
      if (!bAnswersStep) return FALSE;  // an answer to an earlier request
      m_nPollTicks = POLL_DUE_TIMER_MESSAGES + 1;
      return ConnectVersionAnswer(state);
    default: {
      if (!bAnswersStep) return FALSE;
      // A field without a hexadecimal digit keeps the value it had.
      m_answers.Handshake().NoteRange(m_strReply);
      unsigned value = 0;
      if (ReadHexField(m_strReply, 2, 4, value)) m_nDevLo = static_cast<int>(value);
      if (ReadHexField(m_strReply, 6, 4, value)) m_nDevHi = static_cast<int>(value);
      return TRUE;
    }
  }
}

// The text handshake ends once nothing it sent can still be answered (a
// range request sent more than once; a copy of the range reply).
BOOL CUpdateDlg::ConnectSettled(ConnectState& state) {
  WaitWhile(TRUE, [&] {
    if (m_nReply == REPLY_COMPLETE || m_nReply == REPLY_SINGLE_BYTE) {
      m_nReply = REPLY_NONE;
      state.Replied(m_nRxStartMs, m_loop.NowMs());
    }
    return m_link.IsOpen() && !g_bAbort && (m_nReply != REPLY_NONE || state.AnythingOwed(m_loop.NowMs()));
  });
  return m_link.IsOpen() && !g_bAbort && !m_bQuit;
}

BOOL CUpdateDlg::ConnectVersionAnswer(ConnectState& state) {
  m_attempt.NoteDeviceAnswer(m_strReply);
  const VersionAnswer answer = ReadVersionAnswer(m_strReply);
  if (answer.nSpeedDigit >= 0) state.nSpeedDigit = answer.nSpeedDigit;
  if (answer.bAccepted) {
    m_answers.Handshake().NoteVersion(m_strReply);
    state.Enter(STEP_RANGE);
  } else {
    state.bAskAgain = TRUE;
  }
  return FALSE;
}

// The binary information answer: the device class sets the reserved range
// and whether every block is scrambled. A class whose range the table does
// not give leaves the range unknown: the range test refuses the image.
BOOL CUpdateDlg::ConnectInfoAnswer() {
  const int nHi = m_binReply.data[INFO_CLASS_HI_AT];
  const int nLo = m_binReply.data[INFO_CLASS_LO_AT];
  m_attempt.NoteDeviceClass(nHi, nLo);
  m_nDevClassHi = nHi;
  m_nDevClassLo = nLo;
  if (nHi == 0x20) {
    m_bScrambleAll = FALSE;
    if (nLo == 0x1A) {
      m_nDevLo = (m_bMega128 || m_bDspAvr) ? 0xFC00 : 0x3C00;
      m_nDevHi = 0xFFFF;
      m_bDevClassKnown = TRUE;
    } else if (nLo == 0x1B && !m_bDspAvr) {
      m_nDevLo = 0x7C00;
      m_nDevHi = 0xFFFF;
      m_bDevClassKnown = TRUE;
    }
  } else if (nHi == 0x1B && nLo == 0x01) {
    m_nDevLo = 0x3C00;
    m_nDevHi = 0xFFFF;
    m_bScrambleAll = TRUE;
    m_bDevClassKnown = TRUE;
  }
  return TRUE;
}

// A lone byte: the wake-up dialogue of brenzel and lumatra, or a text
// device's NAK, which restarts the greeting after a reset request.
void CUpdateDlg::ConnectSingleByte(ConnectState& state) {
  const std::int64_t nNowMs = m_loop.NowMs();
  if (state.nWake != WAKE_NONE) {
    if (m_strReply == std::string(1, static_cast<char>(ACK))) {
      if (m_bBrenzel) {
        state.nWake = WAKE_BRENZEL_SENT;
        ConnectSayWake(state);
      } else if (m_bLumatra && state.nWake == WAKE_WAIT_ACK) {
        state.nWake = WAKE_LUMATRA_ECHOED;
        ConnectSayWake(state);
      } else if (m_bLumatra && state.nWake == WAKE_LUMATRA_ECHOED) {
        m_link.Write(SEQ_LUMATRA_WAKE.data(), static_cast<int>(SEQ_LUMATRA_WAKE.size()));
        m_nAliveTicks = 0;
        state.nWake = WAKE_NONE;
      }
    } else if (state.nWake == WAKE_BRENZEL_SENT && m_strReply == std::string(1, SINGLE_FE)) {
      state.nWake = WAKE_NONE;
    }
    m_nReply = REPLY_NONE;
    return;
  }
  m_nReply = REPLY_NONE;
  if (m_bBinary || m_bBrenzel) return;  // nothing to answer: the next poll goes out
  // The NAK answers one of the requests owed.
  state.Replied(nNowMs, nNowMs);
  state.Enter(STEP_GREETING);
  state.bAddressToggle = !state.bAddressToggle;
  const std::string addr1 = m_strAddr1;
  const std::string addr2 = m_strAddr2;
  m_strAddr1.assign(1, ADDR_WILDCARD);
  m_strAddr2.assign(1, ADDR_WILDCARD);
  SendText("!BB", state.bAddressToggle);
  state.Owe(m_loop.NowMs() + AnswerTicksMs(Family().nResendTicks));
  m_strAddr1 = addr1;
  m_strAddr2 = addr2;
}

void CUpdateDlg::ConnectIdentified(const ConnectState& state) {
  std::string status = LoadString(IDS_CONNECTED);
  m_wndStatus.SetWindowText(status);
  if (m_bBinary) return;

  // A server that keeps its line's speed would leave the device behind.
  if (m_bBaudSwitch && state.nSpeedDigit >= 0 && m_link.SetsLineSpeed()) ConnectSpeedSwitch(state.nSpeedDigit);
  ConnectControlRecords(status);
}

// The device switches speed as it acknowledges "N%d". When no acknowledgement
// came (it may have been lost on the way), the device may listen at either
// speed: "L", which it always answers, at the offered speed and then at the
// old one tells which, and the update goes on at that speed.
void CUpdateDlg::ConnectSpeedSwitch(int nDigit) {
  const int nResult = SpeedRequest(nDigit);
  const int nOldIndex = m_nBaudIndex;
  const int nNewIndex = BaudIndexForDigit(nDigit);
  if (nResult != 0 && nResult != static_cast<int>(IDS_ERR_NO_ANSWER)) return;  // refused: the old speed stays
  if (nResult == 0 || nNewIndex == nOldIndex) {
    m_nBaudIndex = nNewIndex;
    OpenPort();  // a failed reopen shows the link's own box; later exchanges find it closed
    WaitPumping(FALSE, SPEED_SWITCH_PASSES);
    return;
  }
  for (int nRound = 0; nRound < SPEED_PROBE_ROUNDS; ++nRound) {
    for (const int nIndex : {nNewIndex, nOldIndex}) {
      m_nBaudIndex = nIndex;
      if (!OpenPort()) return;
      WaitPumping(FALSE, SPEED_SWITCH_PASSES);
      m_answers.ExpectUntil(m_loop.NowMs() + SPEED_PROBE_TICKS * TICK_MS);
      if (RunBarrier(Family().nResendTicks, SPEED_PROBE_TICKS)) return;
      if (g_bAbort || m_bQuit) return;
    }
  }
}

// The control records of a connected text device; none of them can fail the
// handshake. The first tells the device class (and so the time-out unit).
void CUpdateDlg::ConnectControlRecords(std::string& status) {
  TextRecordBuffer record{};
  auto dot = [&] {
    status += ".";
    m_wndStatus.SetWindowText(status);
  };
  FormatControlRecord(record, 2, 0, 5, 0x0000);
  if (TextCommand(record.data(), CONTROL_RECORD_TICKS) == 0) {
    const std::string_view code = ReplyCode(m_strReply);
    m_nDevType = code == "58" ? 0 : code == "15" ? 1 : -1;
  }
  dot();
  FormatControlRecord(record, 2, 0, 5, 0x0701);
  TextCommand(record.data(), CONTROL_RECORD_TICKS);
  dot();
  FormatControlRecord(record, 2, 0, 5, 0x0702);
  for (int i = 0; i < CONTROL_RECORD_TRIES; ++i) {
    if (TextCommand(record.data(), CONTROL_RECORD_TICKS) != 0) continue;
    const std::string_view code = ReplyCode(m_strReply);
    if (code == "C0" || code == "FC" || code == "00") break;
  }
  dot();
  if (m_nDevType == 0) {
    FormatControlRecord(record, 2, 0, 5, 0x0703);
    TextCommand(record.data(), LAST_CONTROL_RECORD_TICKS);
  }
  dot();
}

std::string CUpdateDlg::RangeRefusalText() const {
  if (m_nRangeRefusal == IDS_RANGE_NO_RANGE) return FormatString(IDS_RANGE_NO_RANGE, m_nDevLo, m_nDevHi);
  if (m_nRangeRefusal == IDS_RANGE_UNKNOWN_CLASS) {
    return FormatString(IDS_RANGE_UNKNOWN_CLASS, m_nDevClassHi, m_nDevClassLo);
  }
  return LoadString(IDS_BAD_ADDRESS);
}
