// Request and answer exchanges with the device. Each sends its request,
// sends it again on its schedule while no answer comes, and ends with 0 or
// the number of the message that says what went wrong. Their cycles pump the
// window's messages (ticks and received bytes are handled there) and block
// until the next message when a cycle found nothing to do.
#include <cstdio>
#include <cstring>

#include "protocol/ReplyFields.h"
#include "res/Resource.h"
#include "session/UpdateDlg.h"

namespace {

constexpr int ERR_NAK = static_cast<int>(IDS_ERR_NAK);
constexpr int ERR_NO_CONNECTION = static_cast<int>(IDS_ERR_NO_CONNECTION);
constexpr int ERR_NO_ANSWER = static_cast<int>(IDS_ERR_NO_ANSWER);
constexpr int ERR_PROGRAMMING = static_cast<int>(IDS_ERR_PROGRAMMING);
constexpr int ERR_ABORTED = static_cast<int>(IDS_PROG_ABORTED);

constexpr int TEXT_RESEND_TICKS = 5;      // TextRequest sends again when more have passed
constexpr int TEXT_NAK_RESEND_TICKS = 4;  // ... so 2 ticks after a NAK
constexpr int TEXT_MAX_NAKS = 5;          // the sixth NAK ends the exchange
constexpr int TEXT_TIMEOUT_TICKS = 32;    // times the time-out factor
constexpr int TEXT_SLOW_TIMEOUT_TICKS = 100;
constexpr int BINARY_RESEND_TICKS = 3;  // BinaryRequest sends again when more have passed
constexpr int BINARY_TIMEOUT_TICKS = 48;
constexpr int PASSES_AFTER_TEXT_SEND = 50;
constexpr int PASSES_AFTER_COMMAND = 300;
constexpr int PASSES_AFTER_BINARY_SEND = 100;
constexpr int PASSES_AFTER_BINARY_ANSWER = 300;
constexpr int PASSES_BETWEEN_PURGES = 100;

constexpr std::uint8_t BINARY_STATUS_REFUSED = 1;
constexpr int BINARY_ACK_LENGTH = 6;  // two bytes, command, status, CRC
// Rounds of one exchange: the second is certain on the device's model, the
// others spare a line that is briefly worse than that.
constexpr int EXCHANGE_ROUNDS = 4;

}  // namespace

BOOL CUpdateDlg::AwaitNextMessage() {
  if (m_bQuit) return FALSE;
  m_loop.WaitMessage();
  return TRUE;
}

BOOL CUpdateDlg::WaitIdle() {
  // No limit of its own: the receive rules end every reception.
  WaitWhile(TRUE, [&] { return m_nReply == REPLY_RECEIVING && m_link.IsOpen(); });
  m_nReply = REPLY_NONE;
  return m_link.IsOpen();
}

// Each exchange first ends a doubt that an earlier one left (its answers may
// still be on their way), and leaves none behind when it took its answer.
// An exchange whose answer may have stood for another's is run once more
// after its barrier: its own answer can then be told.
template <class Cycles>
int CUpdateDlg::SettledExchange(std::uint8_t nBinaryCmd, int nResendTicks, int nTimeoutTicks, Cycles cycles) {
  int nResult = 0;
  for (int nRound = 0; nRound < EXCHANGE_ROUNDS; ++nRound) {
    if (m_answers.InDoubt()) RunBarrier(nResendTicks, nTimeoutTicks);
    m_answers.BeginExchange(nBinaryCmd);
    nResult = Settle(cycles(), nResendTicks, nTimeoutTicks);
    if (!m_answers.SendAgain()) return nResult;
  }
  // Still not told apart after a barrier each time: outside what the
  // device's loader can do.
  return ERR_PROGRAMMING;
}

// Before the verdict: a doubt left by an answer that could not be placed is
// settled with the barrier of the family's request, so that nothing owed can
// arrive after it.
void CUpdateDlg::SettleBeforeVerdict() {
  if (!m_answers.InDoubt()) return;
  if (m_bBinary) {
    RunBarrier(BINARY_RESEND_TICKS + 1, BINARY_TIMEOUT_TICKS);
  } else {
    RunBarrier(TEXT_RESEND_TICKS + 1, TextRequestLimit());
  }
}

int CUpdateDlg::TextRequestLimit() const {
  return m_nTimeoutFactor * (m_nDevType != 0 ? TEXT_SLOW_TIMEOUT_TICKS : TEXT_TIMEOUT_TICKS);
}

int CUpdateDlg::TextRequest(const char* pszText) {
  const int nLimit = TextRequestLimit();
  return SettledExchange(0, TEXT_RESEND_TICKS + 1, nLimit, [&] { return TextRequestCycles(pszText, nLimit); });
}

int CUpdateDlg::TextCommand(const char* pszText, int nLimit) {
  return SettledExchange(0, TEXT_RESEND_TICKS + 1, nLimit, [&] { return TextCommandCycles(pszText, nLimit); });
}

int CUpdateDlg::BinaryRequest(BinaryPacket packet) {
  return SettledExchange(packet.data[BP_REQ_CMD], BINARY_RESEND_TICKS + 1, BINARY_TIMEOUT_TICKS,
                         [&] { return BinaryRequestCycles(packet); });
}

namespace {

int TextFrameBytes(const char* pszText) { return static_cast<int>(std::strlen(pszText)) + 5; }

}  // namespace

int CUpdateDlg::TextRequestCycles(const char* pszText, int nLimit) {
  int nNaks = 0;
  if (!WaitIdle()) return ERR_NO_CONNECTION;
  PumpMessages(TRUE);
  m_nSendTicks = TEXT_RESEND_TICKS + 1;
  m_nWaitTicks = 0;
  for (;;) {
    PumpMessages(TRUE);
    // No sending on the tick that ends the time-out: nobody would wait for
    // its answer. A reply already complete is judged first, not sent over.
    if (m_nSendTicks > TEXT_RESEND_TICKS && m_nWaitTicks < nLimit && m_nReply != REPLY_COMPLETE) {
      if (SendText(pszText, TRUE) == 0) NoteSending(TextFrameBytes(pszText));
      m_nSendTicks = 0;
      WaitPumping(TRUE, PASSES_AFTER_TEXT_SEND);
    }
    if (m_nReply == REPLY_COMPLETE) {
      m_nReply = REPLY_NONE;
      // Judged before pumping again, so that a newer frame cannot stand in.
      const std::string_view code = ReplyCode(m_strReply);
      const bool bAccepted = code == "06";
      const bool bRefused = code == "15";
      if (!bRefused || nNaks >= TEXT_MAX_NAKS) m_answers.NoteTaken();  // a NAK that is answered by sending again is not
      PumpMessages(TRUE);
      if (bAccepted) return 0;
      if (!bRefused) return ERR_PROGRAMMING;  // also a reply too short to hold a code
      if (++nNaks > TEXT_MAX_NAKS) return ERR_NAK;
      m_nWaitTicks = 0;
      m_nSendTicks = TEXT_NAK_RESEND_TICKS;
    }
    const bool bTimedOut = m_nWaitTicks >= nLimit;
    if (bTimedOut || !m_link.IsOpen() || m_nPhase == PHASE_IDLE || m_bQuit) {
      if (g_bAbort) return ERR_ABORTED;
      return bTimedOut ? ERR_NO_ANSWER : ERR_NO_CONNECTION;
    }
    if (g_bAbort) return ERR_ABORTED;
    AwaitNextMessage();
  }
}

int CUpdateDlg::TextCommandCycles(const char* pszText, int nLimit) {
  if (!WaitIdle()) return ERR_NO_CONNECTION;
  m_link.Purge();
  WaitPumping(TRUE, PASSES_BETWEEN_PURGES);
  m_link.Purge();
  const int nResend = nLimit / 4;
  m_nSendTicks = nResend;
  m_nWaitTicks = 0;
  for (;;) {
    PumpMessages(TRUE);
    if (m_nSendTicks >= nResend && m_nWaitTicks < nLimit && m_nReply != REPLY_COMPLETE) {
      if (SendText(pszText, TRUE) == 0) NoteSending(TextFrameBytes(pszText));
      m_nSendTicks = 0;
      WaitPumping(TRUE, PASSES_AFTER_COMMAND);
    }
    if (m_nReply == REPLY_COMPLETE) {
      m_nReply = REPLY_NONE;
      m_answers.NoteTaken();
      WaitPumping(TRUE, PASSES_AFTER_COMMAND);
      m_nWaitTicks = 0;
      return 0;
    }
    if (m_nWaitTicks >= nLimit) return ERR_NO_ANSWER;
    // An abort ends this exchange only through the closed link or the time-out.
    if (!m_link.IsOpen() || m_nPhase == PHASE_IDLE || !AwaitNextMessage()) return ERR_NO_CONNECTION;
  }
}

namespace {

// The verdict on a binary reply to command nCmd.
int JudgeBinaryReply(const BinaryPacket& reply, std::uint8_t nCmd) {
  if (reply.nLength != BINARY_ACK_LENGTH) return ERR_PROGRAMMING;
  const std::uint8_t nEcho = reply.data[BP_REP_CMD];
  const std::uint8_t nStatus = reply.data[BP_REP_STATUS];
  if (nCmd == CMD_HELLO && nEcho == CMD_HELLO) return 0;  // a greeting counts whatever its status
  if (nEcho != nCmd) return ERR_PROGRAMMING;
  if (nStatus == 0) return 0;
  return nStatus == BINARY_STATUS_REFUSED ? ERR_NAK : ERR_PROGRAMMING;
}

bool IsRefusedBlock(const BinaryPacket& reply) {
  return reply.nLength == BINARY_ACK_LENGTH && reply.data[BP_REP_CMD] == CMD_BLOCK &&
         reply.data[BP_REP_STATUS] == BINARY_STATUS_REFUSED;
}

}  // namespace

int CUpdateDlg::BinaryRequestCycles(const BinaryPacket& packet) {
  if (!WaitIdle()) return ERR_NO_CONNECTION;
  PumpMessages(TRUE);
  m_nSendTicks = BINARY_RESEND_TICKS + 1;
  m_nWaitTicks = 0;
  const std::uint8_t nCmd = packet.data[BP_REQ_CMD];
  for (;;) {
    PumpMessages(TRUE);
    // A reply complete when the resend tick comes is judged, not sent over
    // (a sending forgets the previous reply).
    if (m_nSendTicks > BINARY_RESEND_TICKS && m_nWaitTicks < BINARY_TIMEOUT_TICKS && m_nReply != REPLY_COMPLETE) {
      // Start, payload, CRC and end: the least the frame takes.
      if (SendBinary(packet, BF_REQUEST) == 0) NoteSending(packet.nLength + 4);
      m_nSendTicks = 0;
      WaitPumping(TRUE, PASSES_AFTER_BINARY_SEND);
    }
    if (m_nReply == REPLY_COMPLETE) {
      m_nReply = REPLY_NONE;
      m_answers.NoteTaken();
      const int nResult = JudgeBinaryReply(m_binReply, nCmd);
      WaitPumping(TRUE, PASSES_AFTER_BINARY_ANSWER);
      return nResult;
    }
    if (m_nWaitTicks >= BINARY_TIMEOUT_TICKS || !m_link.IsOpen() || m_nPhase == PHASE_IDLE || !AwaitNextMessage())
      break;
  }
  // The abort flag does not end this exchange either.
  if (IsRefusedBlock(m_binReply)) return ERR_NAK;
  return m_nWaitTicks >= BINARY_TIMEOUT_TICKS ? ERR_NO_ANSWER : ERR_NO_CONNECTION;
}

// The device answers at the old speed and then listens at the new one: no
// barrier after it at the old speed. An answer in doubt is settled by the
// next exchange, at the speed the line then has.
int CUpdateDlg::SpeedRequest(int n) {
  char szText[16];
  std::snprintf(szText, sizeof szText, "N%d", n);
  const int nLimit = m_nTimeoutFactor * (m_nDevType != 0 ? TEXT_SLOW_TIMEOUT_TICKS : TEXT_TIMEOUT_TICKS);
  if (m_answers.InDoubt()) RunBarrier(TEXT_RESEND_TICKS + 1, nLimit);
  m_answers.BeginExchange(0);
  const int nResult = TextRequestCycles(szText, nLimit);
  m_answers.EndExchange(AnswerMayComeMs(nLimit));
  return nResult;
}
