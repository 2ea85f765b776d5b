// The window's side of the answer book: it tells the book of every sending
// and every complete answer, and runs the barrier that ends a doubt.
#include <algorithm>

#include "res/Resource.h"
#include "session/DeviceFamily.h"
#include "session/UpdateDlg.h"

namespace {

constexpr int BITS_PER_CHARACTER = 10;  // start, 8 data, stop: the least a character takes

}  // namespace

// A sending of the waiting exchange's request, timed from when its frame was
// handed to the link: a stall of this thread inside Write must not make a
// prompt answer look early.
void CUpdateDlg::NoteSending(int nFrameBytes) {
  if (m_nPhase == PHASE_PROGRAMMING) m_attempt.NoteSending(m_answers.Sendings() > 0 || m_answers.Repeating());
  m_answers.NoteSending(m_nWriteStartMs, nFrameBytes * BITS_PER_CHARACTER * 1000 / LineBaud());
}

// A good reply frame has just completed (m_nReply is 2). Outside an exchange
// only programming judges it: the handshake reads its own replies.
void CUpdateDlg::AnswerArrived() {
  const bool bProgramming = m_nPhase == PHASE_PROGRAMMING;
  if (!bProgramming && !m_answers.Judging()) return;
  const CAnswerBook::Arrival arrival{m_nRxStartMs, m_loop.NowMs(), bProgramming};
  const CAnswerBook::Verdict verdict =
      m_bBinary ? m_answers.OnBinaryAnswer(m_binReply, arrival) : m_answers.OnTextAnswer(m_strReply, arrival);
  // Copies and answers that cannot be placed leave only the trace's record:
  // the book holds the doubt, which a barrier settles before anything is
  // decided on it, and after the verdict nothing is.
  if (verdict == CAnswerBook::Verdict::Take) return;
  m_nReply = REPLY_NONE;
}

int CUpdateDlg::LineBaud() const { return g_baudTable[static_cast<std::size_t>(std::clamp(m_nBaudIndex, 0, 6))]; }

// The time of one character at the line's speed, for the book's account.
int CUpdateDlg::CharacterUs() const { return BITS_PER_CHARACTER * 1000000 / LineBaud(); }

// How long after its sending an answer may still come: the exchange's
// time-out, and never less than a request's of the family (a control record's
// time-out is shorter than a busy device's answer time).
std::int64_t CUpdateDlg::AnswerMayComeMs(int nTimeoutTicks) const {
  return std::max(nTimeoutTicks, RequestLimit(Family())) * TICK_MS;
}

// The end of an exchange: when it took its answer and answers to its other
// sendings may still come, a barrier before the next request; the same when
// the answer it took may stand for another's, whatever it said (the caller
// then sends the request again). Returns nResult.
int CUpdateDlg::Settle(int nResult, int nResendTicks, int nTimeoutTicks) {
  m_answers.EndExchange(AnswerMayComeMs(nTimeoutTicks));
  if ((nResult == 0 || m_answers.SendAgain()) && m_answers.InDoubt()) {
    // The caller reads the answer it took, not the barrier's.
    m_strTaken.assign(m_strReply);
    const BinaryPacket taken = m_binReply;
    RunBarrier(nResendTicks, nTimeoutTicks);
    m_strReply.assign(m_strTaken);
    m_binReply = taken;
  }
  return nResult;
}

BOOL CUpdateDlg::SendBarrierRequest() { return Family().pfnSendPoll(*this) == 0 ? TRUE : FALSE; }

// Sends the barrier request on the exchange's resend schedule until it is
// answered; a device that does not answer it (or whose answer cannot be told
// from a record's or an earlier barrier's) is waited for until every owed
// answer can no longer come. TRUE when the barrier was answered.
BOOL CUpdateDlg::RunBarrier(int nResendTicks, int nTimeoutTicks) {
  const bool bTellable =
      (Family().bAnswersEcho || m_answers.Handshake().CanTellBarrier()) && m_answers.CanTellBarrier();
  const std::int64_t nUntilMs =
      bTellable ? m_answers.OwedUntilMs() : std::max(m_answers.OwedUntilMs(), m_answers.BarrierOwedUntilMs());
  m_answers.BeginBarrier(bTellable);
  m_nSendTicks = nResendTicks;
  for (;;) {
    PumpMessages(TRUE);
    if (m_answers.BarrierAnswered() || m_loop.NowMs() >= nUntilMs) break;
    if (g_bAbort || !m_link.IsOpen() || m_nPhase == PHASE_IDLE || m_bQuit) break;
    if (bTellable && m_nSendTicks >= nResendTicks) {
      if (SendBarrierRequest()) m_answers.NoteBarrierSending(m_nWriteStartMs);
      m_nSendTicks = 0;
    }
    m_loop.WaitMessage();
  }
  const BOOL bAnswered = m_answers.BarrierAnswered() ? TRUE : FALSE;
  // Given up early (abort, closed link): the doubt stays for whoever goes on.
  m_answers.EndBarrier(bAnswered || m_loop.NowMs() >= nUntilMs, AnswerMayComeMs(nTimeoutTicks));
  return bAnswered;
}
