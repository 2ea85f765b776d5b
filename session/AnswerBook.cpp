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
constexpr std::int64_t EARLY_MARGIN_MS = 10;

}  // namespace

void CUpdateDlg::ResetAnswerBook() {
  m_bStrayAnswer = FALSE;
  m_nOwed = 0;
  m_bAwaiting = FALSE;
  m_nUnanswered = 0;
  m_nArrived = 0;
  m_nFastestMs = -1;
}

void CUpdateDlg::NoteSending(int nFrameBytes) {
  if (m_nUnanswered++ == 0) {
    m_nFirstSendPoll = m_nPollTicks;
    m_nFirstSendMs = m_loop.NowMs();
    const int nBaud = g_baudTable[static_cast<std::size_t>(std::clamp(m_nBaudIndex, 0, 6))];
    m_nSendLineMs = nFrameBytes * BITS_PER_CHARACTER * 1000 / nBaud;
  }
  m_bAwaiting = TRUE;
}

void CUpdateDlg::NoteAnswerTaken() {
  if (m_nPhase == PROGRAMMING_PHASE && m_nUnanswered == 1) {
    const std::int64_t nMs = m_nRxStartMs - m_nFirstSendMs;
    m_nFastestMs = m_nFastestMs < 0 ? nMs : std::min(m_nFastestMs, nMs);
  }
  if (m_nPhase == PROGRAMMING_PHASE && m_nUnanswered > m_nArrived) {
    m_nOwed += m_nUnanswered - std::max(m_nArrived, 1);
    const int nAnswerPolls = m_nPollTicks - m_nFirstSendPoll;
    m_nOwedUntil = m_nPollTicks + std::min(OWED_MAX_POLLS, 2 * nAnswerPolls);
  }
  m_nUnanswered = 0;
  m_nArrived = 0;
  m_bAwaiting = FALSE;
}

void CUpdateDlg::EndAwaiting() {
  m_bAwaiting = FALSE;
  m_nUnanswered = 0;
  m_nArrived = 0;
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
  // The exchange takes it; answers beyond its sendings, arrived before it
  // looked, answer nothing it asked.
  if (m_bAwaiting && m_nArrived < m_nUnanswered && !AnsweredTooSoon()) {
    ++m_nArrived;
    return;
  }
  m_nReply = 0;
  m_bStrayAnswer = TRUE;
}

// An answer to the waiting request cannot begin before the request has left
// the line. A line that is faster than its nominal speed (a USB device of its
// own, a pseudo-terminal) answers sooner than that, so an early answer counts
// as a mix-up only when it is also clearly quicker than any answer this device
// gave to a request sent once: by half its quickest answer and at least
// EARLY_MARGIN_MS, room for a busy machine and the clock's whole milliseconds.
BOOL CUpdateDlg::AnsweredTooSoon() const {
  const std::int64_t nElapsedMs = m_nRxStartMs - m_nFirstSendMs;
  if (nElapsedMs >= m_nSendLineMs || m_nFastestMs < 0) return FALSE;
  return nElapsedMs + std::max<std::int64_t>(m_nFastestMs / 2, EARLY_MARGIN_MS) < m_nFastestMs;
}
