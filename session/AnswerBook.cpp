// Answers owed while programming: keeps a late answer to an earlier sending
// from being taken for a newer request (see UpdateDlg.h).
#include <algorithm>

#include "session/UpdateDlg.h"

namespace {

constexpr int PROGRAMMING_PHASE = 3;
// A debt lasts twice the answer time measured in its exchange, at most this
// many timer messages (12 s, the longest time-out of a binary request).
constexpr int OWED_MAX_POLLS = 48 * TIMER_MESSAGES_PER_TICK;
constexpr int BITS_PER_CHARACTER = 10;  // start, 8 data, stop: the least a character takes

}  // namespace

void CUpdateDlg::ResetAnswerBook() {
  m_bStrayAnswer = FALSE;
  m_nOwed = 0;
  m_bAwaiting = FALSE;
  m_nUnanswered = 0;
}

void CUpdateDlg::NoteSending(int nFrameBytes) {
  if (m_nUnanswered++ == 0) {
    m_nFirstSendPoll = m_nPollTicks;
    const int nBaud = g_baudTable[static_cast<std::size_t>(std::clamp(m_nBaudIndex, 0, 6))];
    m_nSendLineMs = nFrameBytes * BITS_PER_CHARACTER * 1000 / nBaud;
  }
  m_bAwaiting = TRUE;
}

void CUpdateDlg::NoteAnswerTaken() {
  if (m_nPhase == PROGRAMMING_PHASE && m_nUnanswered > 1) {
    m_nOwed += m_nUnanswered - 1;
    const int nAnswerPolls = m_nPollTicks - m_nFirstSendPoll;
    m_nOwedUntil = m_nPollTicks + std::min(OWED_MAX_POLLS, 2 * nAnswerPolls);
  }
  m_nUnanswered = 0;
  m_bAwaiting = FALSE;
}

void CUpdateDlg::EndAwaiting() {
  m_bAwaiting = FALSE;
  m_nUnanswered = 0;
}

// A good reply frame has just completed (m_nReply is 2).
void CUpdateDlg::AnswerArrived() {
  if (m_nPhase != PROGRAMMING_PHASE) return;
  if (m_nOwed > 0 && m_nPollTicks <= m_nOwedUntil) {
    --m_nOwed;  // pays for an earlier sending; not an answer to the waiting request
    m_nReply = 0;
    return;
  }
  m_nOwed = 0;
  // Before the first unanswered sending could have left the line, at most
  // (polls + 1) timer periods ago, no answer to it can have begun.
  const int nElapsedMaxMs = (m_nRxStartPoll - m_nFirstSendPoll + 1) * static_cast<int>(TICK_TIMER_PERIOD_MS);
  if (m_bAwaiting && m_nUnanswered > 0 && nElapsedMaxMs > m_nSendLineMs) return;  // the exchange takes it
  m_nReply = 0;
  m_bStrayAnswer = TRUE;
}
