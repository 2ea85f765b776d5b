// The connect handshake: polls a device that is being switched on, wakes the
// variants that need it, identifies the device and learns its reserved range.
#include <algorithm>
#include <cstdio>
#include <string>

#include "protocol/Packets.h"
#include "protocol/ReplyFields.h"
#include "protocol/TextFrame.h"
#include "res/Resource.h"
#include "res/StringTable.h"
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
// From the version request on, a poll's answer is waited for this long before
// the request goes out again: one request's answer is never read as another's.
constexpr int TEXT_POLL_ANSWER_TICKS = 6;  // as a text request's resend interval
constexpr int BINARY_POLL_ANSWER_TICKS = 4;
// Looking for the device's speed when it did not acknowledge the switch: "L"
// at each speed, answered within this many ticks.
constexpr int SPEED_PROBE_TICKS = 8;
constexpr int SPEED_PROBE_ROUNDS = 2;
constexpr std::int64_t TICK_MS = std::int64_t{TICK_TIMER_PERIOD_MS} * TIMER_MESSAGES_PER_TICK;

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
  BOOL bAnswerOwed = FALSE;  // the last request of step 1 or 2 is not answered yet
  std::string address;
};

BOOL CUpdateDlg::Connect(BOOL bPulse) {
  ConnectState state;
  state.address = m_strAddr1 + m_strAddr2;
  (m_bBinary ? m_bBrenzel : m_bLumatra) = FALSE;
  if (g_bAbort) return FALSE;

  state.bPulse = bPulse;
  if (m_bBrenzel || m_bLumatra) {
    state.bPulse = FALSE;
    state.nWake = WAKE_WAIT_ACK;
  }
  m_answers.ForgetHandshake();
  m_link.Purge();
  PumpMessages(TRUE);
  if (!m_bBinary && state.bPulse) {
    m_nReply = REPLY_NONE;
    m_link.Write(FRAME_PULSE.data(), static_cast<int>(FRAME_PULSE.size()));
    SendText("!BB", FALSE);
    WaitPumping(TRUE, CONNECT_PASSES);
  }
  m_nAliveTicks = 0;
  m_nPollTicks = POLL_DUE_TIMER_MESSAGES + 1;

  const BOOL bIdentified = ConnectLoop(state);
  if (bIdentified) ConnectIdentified(state);
  if (!m_bBinary && (AddressCharUnusable(m_strAddr1) || AddressCharUnusable(m_strAddr2))) {
    // Filled, not assigned from a literal: GCC 12 at -O3 takes the latter
    // for an overlapping copy (-Wrestrict).
    m_strAddr1.assign(1, 'A');
    m_strAddr2.assign(1, 'A');
  }
  return bIdentified;
}

BOOL CUpdateDlg::ConnectLoop(ConnectState& state) {
  for (;;) {
    WaitPumping(TRUE, CONNECT_PASSES);
    if (state.nStep == STEP_VERSION && state.nVersionRequests > VERSION_REQUESTS_BEFORE_GREETING) {
      state.nStep = STEP_GREETING;
      state.bAnswerOwed = FALSE;
    }
    if (m_bLumatra && m_nAliveTicks > LUMATRA_WAKE_REARM_TICKS) {
      state.nWake = WAKE_WAIT_ACK;
      m_nAliveTicks = 0;
    }
    BOOL bActed = TRUE;
    if (m_nReply == REPLY_NONE && m_nPollTicks > POLL_DUE_TIMER_MESSAGES && !PollAnswerOwed(state)) {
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

// The last poll of step 1 or 2 may still be answered.
BOOL CUpdateDlg::PollAnswerOwed(const ConnectState& state) const {
  return state.bAnswerOwed && m_nSendTicks < (m_bBinary ? BINARY_POLL_ANSWER_TICKS : TEXT_POLL_ANSWER_TICKS);
}

void CUpdateDlg::ConnectPoll(ConnectState& state) {
  const int nDisplay = state.nCountdown / POLLS_PER_DISPLAY_STEP;
  --state.nCountdown;
  // A request sent again after waiting for its answer counts as the polls
  // that would have gone out meanwhile: the attempt lasts as long as ever.
  if (state.bAnswerOwed) {
    const int nPolls = m_nSendTicks * TIMER_MESSAGES_PER_TICK / (POLL_DUE_TIMER_MESSAGES + 1);
    state.nCountdown = std::max(0, state.nCountdown - (nPolls - 1));
  }
  const std::string text = state.nWake == WAKE_NONE
                               ? FormatString(IDS_CONNECTING, state.address.c_str(), nDisplay)
                               : FormatString(IDS_CONNECTING_WAKE, nDisplay, state.nWake == WAKE_WAIT_ACK ? '+' : '*');
  if (state.bPulse && state.nStep == STEP_GREETING && state.nCountdown % POLLS_PER_RTS_PULSE == 0) {
    ConnectRtsPulse(state);
  }
  m_wndStatus.SetWindowText(text);

  const BinaryPacket& hello = m_bJsp ? m_pktHelloJsp : PKT_HELLO;
  BOOL bSent = FALSE;
  if (!m_bBinary) {
    if (state.nStep == STEP_VERSION) {
      bSent = SendText(m_bBaudSwitch ? "v1" : "v", TRUE) == 0;
      ++state.nVersionRequests;
    } else if (state.nStep == STEP_RANGE || state.nWake == WAKE_NONE) {
      bSent = SendText("L", TRUE) == 0;
    }
  } else if (state.nWake == WAKE_NONE) {
    bSent = SendBinary(state.nStep == STEP_GREETING ? hello : PKT_INFO, 0xFD) == 0;
  }
  m_nPollTicks = 0;
  // The greeting polls go out on their own pace while no device answers;
  // from step 1 on the next waits for this one's answer.
  if (bSent && state.nStep != STEP_GREETING) {
    state.bAnswerOwed = TRUE;
    m_nSendTicks = 0;
  }
}

// RTS drops for three ticks while a pulse frame and a greeting go out.
void CUpdateDlg::ConnectRtsPulse(ConnectState& state) {
  m_link.SetRts(FALSE);
  m_link.Write(FRAME_PULSE.data(), static_cast<int>(FRAME_PULSE.size()));
  if (!m_bBinary) {
    state.bAddressToggle = !state.bAddressToggle;
    SendText("!BB", state.bAddressToggle);
  } else {
    SendBinary(m_bJsp ? m_pktHelloJsp : PKT_HELLO, 0xFD);
  }
  m_nSendTicks = 0;
  WaitWhile(TRUE, [this] { return m_nSendTicks < RTS_LOW_TICKS; });
  m_link.SetRts(TRUE);
}

// A complete reply; TRUE when it identifies the device.
BOOL CUpdateDlg::ConnectReply(ConnectState& state) {
  m_nReply = REPLY_NONE;
  if (IsLeftoverReply(state)) return FALSE;
  switch (state.nStep) {
    case STEP_GREETING:
      if (!m_bBinary || (m_binReply.nLength == REPLY_HELLO_LENGTH && m_binReply.data[BP_REP_CMD] == CMD_HELLO)) {
        if (!m_bBinary) m_answers.NoteGreeting(m_strReply);
        state.nStep = STEP_VERSION;
        state.nVersionRequests = 0;
        state.bAnswerOwed = FALSE;
        m_nPollTicks = POLL_DUE_TIMER_MESSAGES + 1;
      }
      return FALSE;
    case STEP_VERSION:
      if (m_bBinary) {
        if (m_bLumatra) {
          m_nDevLo = 0xFC00;
          m_nDevHi = 0x3FFF;
        }
        // Another reply (a greeting's, late) is no answer to the information request.
        if (m_binReply.nLength != REPLY_INFO_LENGTH || m_binReply.data[BP_REP_CMD] != CMD_INFO) return FALSE;
      }
      state.bAnswerOwed = FALSE;
      m_nPollTicks = POLL_DUE_TIMER_MESSAGES + 1;
      return m_bBinary ? ConnectInfoAnswer() : ConnectVersionAnswer(state);
    default: {
      // A field without a hexadecimal digit keeps the value it had.
      m_answers.NoteRange(m_strReply);
      unsigned value = 0;
      if (ReadHexField(m_strReply, 2, 4, value)) m_nDevLo = static_cast<int>(value);
      if (ReadHexField(m_strReply, 6, 4, value)) m_nDevHi = static_cast<int>(value);
      return TRUE;
    }
  }
}

// The polls of one step all ask the same and a device answers them alike: a
// text reply identical to the answer taken for the step before is a late
// answer to that step's polls, never the answer of this one.
BOOL CUpdateDlg::IsLeftoverReply(const ConnectState& state) const {
  if (m_bBinary) return FALSE;  // a binary reply echoes its request
  // A greeting identical to a version answer (one taken as the greeting
  // when the step fell back) is still that answer.
  if (state.nStep == STEP_VERSION)
    return m_strReply == m_answers.Greeting() && !ReadVersionAnswer(m_strReply).bAccepted;
  if (state.nStep == STEP_RANGE) return m_strReply == m_answers.Version();
  return FALSE;
}

BOOL CUpdateDlg::ConnectVersionAnswer(ConnectState& state) {
  m_attempt.NoteDeviceAnswer(m_strReply);
  const VersionAnswer answer = ReadVersionAnswer(m_strReply);
  if (answer.nSpeedDigit >= 0) state.nSpeedDigit = answer.nSpeedDigit;
  if (answer.bAccepted) {
    m_answers.NoteVersion(m_strReply);
    state.nStep = STEP_RANGE;
  }
  return FALSE;
}

// The binary information answer: the device class sets the reserved range
// and whether every block is scrambled.
BOOL CUpdateDlg::ConnectInfoAnswer() {
  const int nHi = m_binReply.data[INFO_CLASS_HI_AT];
  const int nLo = m_binReply.data[INFO_CLASS_LO_AT];
  m_attempt.NoteDeviceClass(nHi, nLo);
  if (nHi == 0x20) {
    m_bScrambleAll = FALSE;
    if (nLo == 0x1A) {
      m_nDevLo = (m_bMega128 || m_bDspAvr) ? 0xFC00 : 0x3C00;
      m_nDevHi = 0xFFFF;
    } else if (nLo == 0x1B && !m_bDspAvr) {
      m_nDevLo = 0x7C00;
      m_nDevHi = 0xFFFF;
    }
  } else if (nHi == 0x1B && nLo == 0x01) {
    m_nDevLo = 0x3C00;
    m_nDevHi = 0xFFFF;
    m_bScrambleAll = TRUE;
  }
  return TRUE;
}

// A lone byte: the wake-up dialogue of brenzel and lumatra, or a text
// device's NAK, which restarts the greeting after a reset request.
void CUpdateDlg::ConnectSingleByte(ConnectState& state) {
  if (state.nWake != WAKE_NONE) {
    if (m_strReply == std::string(1, static_cast<char>(ACK))) {
      if (m_bBrenzel) {
        m_link.Write(SEQ_BRENZEL_WAKE.data(), static_cast<int>(SEQ_BRENZEL_WAKE.size()));
        state.nWake = WAKE_BRENZEL_SENT;
      } else if (m_bLumatra && state.nWake == WAKE_WAIT_ACK) {
        m_link.WriteByte(ACK);
        state.nWake = WAKE_LUMATRA_ECHOED;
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
  state.nStep = STEP_GREETING;
  state.bAnswerOwed = FALSE;
  state.bAddressToggle = !state.bAddressToggle;
  const std::string addr1 = m_strAddr1;
  const std::string addr2 = m_strAddr2;
  m_strAddr1.assign(1, ADDR_WILDCARD);
  m_strAddr2.assign(1, ADDR_WILDCARD);
  SendText("!BB", state.bAddressToggle);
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
      if (RunBarrier(TEXT_POLL_ANSWER_TICKS, SPEED_PROBE_TICKS)) return;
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
