// Answers while programming: each sending may earn one answer; an exchange
// that needed more than one sending settles before the next request, and an
// answer that fits no sending ends programming (see UpdateDlg.h).
#include <algorithm>

#include "res/Resource.h"
#include "session/UpdateDlg.h"

namespace {

constexpr int PROGRAMMING_PHASE = 3;
constexpr int BITS_PER_CHARACTER = 10;  // start, 8 data, stop: the least a character takes
// Send and receive times are whole milliseconds of the loop's clock: each
// may read up to 1 ms early.
constexpr std::int64_t CLOCK_SLACK_MS = 2;
constexpr std::int64_t TICK_MS = std::int64_t{TICK_TIMER_PERIOD_MS} * TIMER_MESSAGES_PER_TICK;
// How much quicker than the first answer the last may come before it is in
// doubt: two ticks, room for a device whose answer time varies.
constexpr std::int64_t DOUBT_MARGIN_MS = 2 * TICK_MS;

// How far this device's sure answer times lie apart; 0 before it gave one.
std::int64_t SpreadMs(std::int64_t nQuickestMs, std::int64_t nSlowestMs) {
  return nQuickestMs < 0 ? 0 : nSlowestMs - nQuickestMs;
}

}  // namespace

void CUpdateDlg::ResetAnswerBook() {
  m_bStrayAnswer = FALSE;
  m_bLinePaced = m_link.IsLinePaced();
  m_nQuickestMs = -1;
  m_nSlowestMs = -1;
  EndAwaiting();
}

void CUpdateDlg::EndAwaiting() {
  m_bAwaiting = FALSE;
  m_bAnswerTaken = FALSE;
  m_bSettleInDoubt = FALSE;
  m_nSendings = 0;
  m_nAnswers = 0;
}

void CUpdateDlg::NoteSending(int nFrameBytes) {
  const std::int64_t nNowMs = m_loop.NowMs();
  if (m_nPhase == PROGRAMMING_PHASE) m_attempt.NoteSending(m_nSendings > 0);
  if (m_nSendings == 0) {
    const int nBaud = g_baudTable[static_cast<std::size_t>(std::clamp(m_nBaudIndex, 0, 6))];
    m_nSendLineMs = nFrameBytes * BITS_PER_CHARACTER * 1000 / nBaud;
  }
  if (m_nSendings < SENDINGS_KEPT) m_sendMs[static_cast<std::size_t>(m_nSendings)] = nNowMs;
  m_nLastSendMs = nNowMs;
  ++m_nSendings;
  m_bAwaiting = TRUE;
}

// The exchange has taken its answer (m_nReply 2 -> 0); from now on answers
// to its other sendings are set aside.
void CUpdateDlg::NoteAnswerTaken() {
  m_bAnswerTaken = TRUE;
  m_nTakenMs = m_loop.NowMs();
  // A request sent once: this answer time is the device's for sure.
  if (m_nSendings == 1 && m_nAnswers == 1) NoteAnswerTime(m_nRxStartMs - m_sendMs[0]);
}

void CUpdateDlg::NoteAnswerTime(std::int64_t nMs) {
  if (m_nPhase != PROGRAMMING_PHASE) return;
  m_nQuickestMs = m_nQuickestMs < 0 ? nMs : std::min(m_nQuickestMs, nMs);
  m_nSlowestMs = std::max(m_nSlowestMs, nMs);
}

// If the taken answer answers sending i, the answer to a later sending j
// comes about (time of j - time of i) later: the span of all sendings covers
// them, plus a margin for the device's varying answer time. The margin is the
// spread of answer times this device has shown for sure, and at least half a
// resend interval: a device whose answers to two sendings of one request
// differ by more already answers later than the schedule expects, and a lost
// frame, the common case, then costs about two resend intervals and a half.
// Never longer than the exchange's own time-out.
std::int64_t CUpdateDlg::SettleWindowMs(int nResendTicks, int nTimeoutTicks) const {
  const std::int64_t nSpanMs = m_nLastSendMs - m_sendMs[0];
  const std::int64_t nSpreadMs = SpreadMs(m_nQuickestMs, m_nSlowestMs);
  const std::int64_t nMarginMs = std::max(nResendTicks * TICK_MS / 2, nSpreadMs);
  return std::min(nSpanMs + nMarginMs, nTimeoutTicks * TICK_MS);
}

// Waits, while programming, until every sending of the exchange has been
// answered or the settle window has passed; then returns nResult, or 44009
// when an answer showed a mix-up.
int CUpdateDlg::Settled(int nResult, int nResendTicks, int nTimeoutTicks) {
  const auto owed = [this] { return m_nAnswers < m_nSendings || m_bSettleInDoubt; };
  if (m_nPhase == PROGRAMMING_PHASE && owed()) {
    const std::int64_t nEndMs = m_nTakenMs + SettleWindowMs(nResendTicks, nTimeoutTicks);
    WaitWhile(TRUE, [&] {
      return owed() && m_loop.NowMs() < nEndMs && !m_bStrayAnswer && !g_bAbort && m_link.IsOpen() && m_nPhase != 0;
    });
  }
  return MixedUp() ? static_cast<int>(IDS_ERR_PROGRAMMING) : nResult;
}

// A good reply frame has just completed (m_nReply is 2).
void CUpdateDlg::AnswerArrived() {
  if (m_nPhase != PROGRAMMING_PHASE) return;
  if (!m_bAwaiting || m_nAnswers >= m_nSendings || AnswerTooSoon()) {
    m_nReply = 0;
    m_bStrayAnswer = TRUE;
    return;
  }
  if (++m_nAnswers == 1) m_nFirstRxMs = m_nRxStartMs;
  if (m_bAnswerTaken) m_nReply = 0;  // answers an earlier sending of the same request
  if (m_nAnswers == m_nSendings && m_nSendings > 1) AllSendingsAnswered();
}

// Every sending of a request sent more than once has an answer. If the last
// came much sooner after its sending than the first after its own, it may be
// a copy of the one before it (a device that answers twice): the settling
// then runs its whole window, and an answer still to come is one too many.
// Otherwise they came in order, and their times are the device's for sure.
void CUpdateDlg::AllSendingsAnswered() {
  const std::int64_t nFirstMs = m_nFirstRxMs - m_sendMs[0];
  const std::int64_t nLastMs = m_nRxStartMs - m_nLastSendMs;
  const std::int64_t nSpreadMs = SpreadMs(m_nQuickestMs, m_nSlowestMs);
  m_bSettleInDoubt = nLastMs + std::max(DOUBT_MARGIN_MS, nSpreadMs) < nFirstMs;
  if (m_bSettleInDoubt) return;
  NoteAnswerTime(nFirstMs);
  NoteAnswerTime(nLastMs);
}

// On a line that paces its bytes, an answer cannot begin before a request
// has crossed it: the n-th answer needs the n-th sending to have crossed,
// whatever the device's own answer time. Elsewhere timing tells nothing.
BOOL CUpdateDlg::AnswerTooSoon() const {
  if (!m_bLinePaced) return FALSE;
  const std::size_t i = static_cast<std::size_t>(std::min(m_nAnswers, SENDINGS_KEPT - 1));
  return m_nRxStartMs - m_sendMs[i] + CLOCK_SLACK_MS < m_nSendLineMs;
}
