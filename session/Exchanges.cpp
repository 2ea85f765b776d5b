// Request and answer exchanges with the device. Each sends its request,
// sends it again on its schedule while no answer comes, and ends with 0 or
// the number of the message that says what went wrong. They share one loop,
// ExchangeCycles, whose cycles pump the window's messages (ticks and received
// bytes are handled there) and block until the next message when a cycle
// found nothing to do; an ExchangeSteps says what sets each kind apart.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "protocol/ReplyFields.h"
#include "res/Resource.h"
#include "session/DeviceFamily.h"
#include "session/UpdateDlg.h"

namespace {

constexpr int ERR_NAK = static_cast<int>(IDS_ERR_NAK);
constexpr int ERR_NO_CONNECTION = static_cast<int>(IDS_ERR_NO_CONNECTION);
constexpr int ERR_NO_ANSWER = static_cast<int>(IDS_ERR_NO_ANSWER);
constexpr int ERR_PROGRAMMING = static_cast<int>(IDS_ERR_PROGRAMMING);
constexpr int ERR_ABORTED = static_cast<int>(IDS_PROG_ABORTED);

constexpr int TEXT_MAX_NAKS = 5;               // the sixth NAK ends a text request
constexpr int TICKS_FROM_NAK_TO_RESEND = 2;    // a refused text request goes out again this much later
constexpr int COMMAND_SENDINGS_PER_LIMIT = 4;  // a command goes out again each quarter of its time-out
// Passes of the message pump (each ends early on an empty queue).
constexpr int PASSES_AFTER_TEXT_SEND = 50;
constexpr int PASSES_AFTER_TEXT_ANSWER = 1;
constexpr int PASSES_AFTER_COMMAND = 300;  // after its sending and after its answer
constexpr int PASSES_AFTER_BINARY_SEND = 100;
constexpr int PASSES_AFTER_BINARY_ANSWER = 300;
constexpr int PASSES_BETWEEN_PURGES = 100;

constexpr std::uint8_t BINARY_STATUS_REFUSED = 1;
constexpr int BINARY_ACK_LENGTH = 6;  // two bytes, command, status, CRC
// Rounds of one exchange: the second is certain on the device's model, the
// others spare a line that is briefly worse than that.
constexpr int EXCHANGE_ROUNDS = 4;

}  // namespace

// The verdict on a complete reply: nResult ends the exchange, unless the
// request is to go out again (a refusal answered by sending again, which is
// then no taken answer).
struct ExchangeVerdict {
  int nResult = 0;
  bool bSendAgain = false;
};

// What sets one kind of exchange apart in the loop they share.
struct ExchangeSteps {
  int nResendTicks = 0;  // a sending unanswered this many ticks goes out again
  int nLimitTicks = 0;   // the time-out, from the first sending or the last refusal
  int nFrameBytes = 0;   // the least the request's frame takes on the wire
  int nPassesAfterSend = 0;
  int nPassesAfterAnswer = 0;
  bool bPurgeFirst = false;          // what the line holds is dropped before the first sending
  bool bEndsOnAbort = false;         // else only the time-out or a lost line ends it
  bool bAnswerRestartsWait = false;  // m_nWaitTicks counts again from the answer
  std::function<int()> send{};       // the request, once: 0 or the error of the sending
  // The verdict on the reply in m_strReply or m_binReply, after nRefused
  // refusals that were answered by sending again; none: any reply is taken.
  std::function<ExchangeVerdict(int nRefused)> judge{};
  // Ended without a taken answer: whether the last reply, set aside, refused
  // the request.
  std::function<bool()> refusedMeanwhile{};
};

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
  RunBarrier(Family().nResendTicks, RequestLimit(Family()));
}

int CUpdateDlg::RequestLimit(const DeviceFamily& family) const {
  return family.RequestTicks(m_nTimeoutFactor, m_nDevType != 0);
}

namespace {

int TextFrameBytes(const char* pszText) { return static_cast<int>(std::strlen(pszText)) + 5; }

// Characters two and three of a text reply hold its code.
ExchangeVerdict JudgeTextReply(const std::string& reply, int nRefused) {
  const std::string_view code = ReplyCode(reply);
  if (code == "06") return {};
  if (code != "15") return {ERR_PROGRAMMING};  // also a reply too short to hold a code
  if (nRefused >= TEXT_MAX_NAKS) return {ERR_NAK};
  return {0, true};
}

// The verdict on a binary reply to command nCmd.
ExchangeVerdict JudgeBinaryReply(const BinaryPacket& reply, std::uint8_t nCmd) {
  if (reply.nLength != BINARY_ACK_LENGTH) return {ERR_PROGRAMMING};
  const std::uint8_t nEcho = reply.data[BP_REP_CMD];
  const std::uint8_t nStatus = reply.data[BP_REP_STATUS];
  if (nCmd == CMD_HELLO && nEcho == CMD_HELLO) return {};  // a greeting counts whatever its status
  if (nEcho != nCmd) return {ERR_PROGRAMMING};
  if (nStatus == 0) return {};
  return {nStatus == BINARY_STATUS_REFUSED ? ERR_NAK : ERR_PROGRAMMING};
}

bool IsRefusedBlock(const BinaryPacket& reply) {
  return reply.nLength == BINARY_ACK_LENGTH && reply.data[BP_REP_CMD] == CMD_BLOCK &&
         reply.data[BP_REP_STATUS] == BINARY_STATUS_REFUSED;
}

// A text request: sent again two ticks after a NAK, up to TEXT_MAX_NAKS
// times; an abort ends it.
ExchangeSteps TextRequestSteps(CUpdateDlg& dlg, const char* pszText, int nLimit) {
  return {
      .nResendTicks = TEXT_FAMILY.nResendTicks,
      .nLimitTicks = nLimit,
      .nFrameBytes = TextFrameBytes(pszText),
      .nPassesAfterSend = PASSES_AFTER_TEXT_SEND,
      .nPassesAfterAnswer = PASSES_AFTER_TEXT_ANSWER,
      .bEndsOnAbort = true,
      .send = [&dlg, pszText] { return dlg.SendText(pszText, TRUE); },
      .judge = [&dlg](int nRefused) { return JudgeTextReply(dlg.m_strReply, nRefused); },
  };
}

// A control record or the checksum request: any good reply answers it, and
// an abort ends it only through the closed link or the time-out.
ExchangeSteps TextCommandSteps(CUpdateDlg& dlg, const char* pszText, int nLimit) {
  return {
      .nResendTicks = nLimit / COMMAND_SENDINGS_PER_LIMIT,
      .nLimitTicks = nLimit,
      .nFrameBytes = TextFrameBytes(pszText),
      .nPassesAfterSend = PASSES_AFTER_COMMAND,
      .nPassesAfterAnswer = PASSES_AFTER_COMMAND,
      .bPurgeFirst = true,
      .bAnswerRestartsWait = true,
      .send = [&dlg, pszText] { return dlg.SendText(pszText, TRUE); },
  };
}

// A binary request: judged by its echo and status; the abort flag does not
// end it either.
ExchangeSteps BinaryRequestSteps(CUpdateDlg& dlg, const BinaryPacket& packet, int nLimit) {
  return {
      .nResendTicks = BINARY_FAMILY.nResendTicks,
      .nLimitTicks = nLimit,
      .nFrameBytes = packet.nLength + 4,  // start, payload, CRC and end
      .nPassesAfterSend = PASSES_AFTER_BINARY_SEND,
      .nPassesAfterAnswer = PASSES_AFTER_BINARY_ANSWER,
      .send = [&dlg, &packet] { return dlg.SendBinary(packet, BF_REQUEST); },
      .judge = [&dlg, nCmd = packet.data[BP_REQ_CMD]](int) { return JudgeBinaryReply(dlg.m_binReply, nCmd); },
      .refusedMeanwhile = [&dlg] { return IsRefusedBlock(dlg.m_binReply); },
  };
}

}  // namespace

int CUpdateDlg::TextRequest(const char* pszText) {
  const int nLimit = RequestLimit(TEXT_FAMILY);
  return SettledExchange(0, TEXT_FAMILY.nResendTicks, nLimit,
                         [&] { return ExchangeCycles(TextRequestSteps(*this, pszText, nLimit)); });
}

int CUpdateDlg::TextCommand(const char* pszText, int nLimit) {
  return SettledExchange(0, TEXT_FAMILY.nResendTicks, nLimit,
                         [&] { return ExchangeCycles(TextCommandSteps(*this, pszText, nLimit)); });
}

int CUpdateDlg::BinaryRequest(BinaryPacket packet) {
  const int nLimit = RequestLimit(BINARY_FAMILY);
  return SettledExchange(packet.data[BP_REQ_CMD], BINARY_FAMILY.nResendTicks, nLimit,
                         [&] { return ExchangeCycles(BinaryRequestSteps(*this, packet, nLimit)); });
}

// The device answers at the old speed and then listens at the new one: no
// barrier after it at the old speed. An answer in doubt is settled by the
// next exchange, at the speed the line then has.
int CUpdateDlg::SpeedRequest(int n) {
  char szText[16];
  std::snprintf(szText, sizeof szText, "N%d", n);
  const int nLimit = RequestLimit(TEXT_FAMILY);
  if (m_answers.InDoubt()) RunBarrier(TEXT_FAMILY.nResendTicks, nLimit);
  m_answers.BeginExchange(0);
  const int nResult = ExchangeCycles(TextRequestSteps(*this, szText, nLimit));
  m_answers.EndExchange(AnswerMayComeMs(nLimit));
  return nResult;
}

int CUpdateDlg::ExchangeCycles(const ExchangeSteps& steps) {
  if (!WaitIdle()) return ERR_NO_CONNECTION;
  if (steps.bPurgeFirst) {
    m_link.Purge();
    WaitPumping(TRUE, PASSES_BETWEEN_PURGES);
    m_link.Purge();
  } else {
    PumpMessages(TRUE);
  }
  m_nSendTicks = steps.nResendTicks;
  m_nWaitTicks = 0;
  int nRefused = 0;
  for (;;) {
    PumpMessages(TRUE);
    // No sending on the tick that ends the time-out: nobody would wait for
    // its answer. A reply already complete is judged first, not sent over
    // (a sending forgets the previous reply).
    if (m_nSendTicks >= steps.nResendTicks && m_nWaitTicks < steps.nLimitTicks && m_nReply != REPLY_COMPLETE) {
      if (steps.send() == 0) NoteSending(steps.nFrameBytes);
      m_nSendTicks = 0;
      WaitPumping(TRUE, steps.nPassesAfterSend);
    }
    if (m_nReply == REPLY_COMPLETE) {
      m_nReply = REPLY_NONE;
      // Judged before pumping again, so that a newer frame cannot stand in.
      const ExchangeVerdict verdict = steps.judge ? steps.judge(nRefused) : ExchangeVerdict{};
      if (!verdict.bSendAgain) m_answers.NoteTaken();
      WaitPumping(TRUE, steps.nPassesAfterAnswer);
      if (!verdict.bSendAgain) {
        if (steps.bAnswerRestartsWait) m_nWaitTicks = 0;
        return verdict.nResult;
      }
      ++nRefused;
      m_nWaitTicks = 0;
      m_nSendTicks = steps.nResendTicks - TICKS_FROM_NAK_TO_RESEND;
    }
    const bool bTimedOut = m_nWaitTicks >= steps.nLimitTicks;
    const bool bEnded = bTimedOut || !m_link.IsOpen() || m_nPhase == PHASE_IDLE || m_bQuit;
    if (steps.bEndsOnAbort && g_bAbort) return ERR_ABORTED;
    if (bEnded) {
      if (steps.refusedMeanwhile && steps.refusedMeanwhile()) return ERR_NAK;
      return bTimedOut ? ERR_NO_ANSWER : ERR_NO_CONNECTION;
    }
    AwaitNextMessage();
  }
}
