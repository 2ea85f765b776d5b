// Which request an answer belongs to (see AnswerBook.h).
#include "session/AnswerBook.h"

#include <algorithm>

#include "protocol/Packets.h"

namespace {

// Send and receive times are whole milliseconds of the loop's clock: each
// may read up to 1 ms early.
constexpr std::int64_t CLOCK_SLACK_MS = 2;

}  // namespace

void CAnswerBook::ForgetHandshake() {
  m_handshake.Forget();
  m_bInDoubt = false;
  m_bBarrierLeftovers = false;
  m_state = State::Idle;
}

void CAnswerBook::OpenAccount(bool bLinePaced, int nCharUs) {
  m_state = State::Idle;
  m_bLinePaced = bLinePaced;
  m_nCharUs = nCharUs;
  m_nCopies = 0;
  m_nUnplaced = 0;
  m_bCopyOwed = false;
  m_lastTaken.clear();
  m_firstSinceTaken.reset();
  m_bMaybeCopy = false;
  m_bUnplacedSeen = false;
  m_bSendAgain = false;
}

// m_bSendAgain stays: while the exchange runs it says that it repeats.
void CAnswerBook::BeginExchange(std::uint8_t nBinaryCmd) {
  m_state = State::Awaiting;
  m_nBinaryCmd = nBinaryCmd;
  m_nSendings = 0;
  m_nAnswers = 0;
  m_bTookAnswer = false;
  m_bMaybeCopy = false;
  m_bUnplacedSeen = false;
}

void CAnswerBook::NoteSending(std::int64_t nAtMs, int nLineMs) {
  if (!m_firstSinceTaken) m_firstSinceTaken = Sending{nAtMs, nLineMs};
  m_nLastSendMs = nAtMs;
  ++m_nSendings;
}

// Only an exchange takes an answer.
void CAnswerBook::NoteTaken() {
  if (InExchange()) m_state = State::Taken;
}

void CAnswerBook::EndExchange(std::int64_t nTimeoutMs) {
  m_nMayComeMs = nTimeoutMs;
  // An answer to another sending, or to the only one, may still be on its
  // way: at the latest a time-out after the last sending.
  if (m_nSendings > 1 || (m_nSendings == 1 && m_nAnswers == 0) || m_bUnplacedSeen || m_bMaybeCopy) {
    m_nOwedUntilMs = m_bInDoubt ? std::max(m_nOwedUntilMs, m_nLastSendMs + nTimeoutMs) : m_nLastSendMs + nTimeoutMs;
    m_bInDoubt = true;
  }
  m_bSendAgain = (m_bUnplacedSeen || m_bMaybeCopy) && m_bTookAnswer;
  m_state = State::Idle;
  m_nSendings = 0;
  m_nAnswers = 0;
}

void CAnswerBook::EndBarrier(bool bResolved, std::int64_t nTimeoutMs) {
  if (bResolved) {
    m_bInDoubt = false;
    m_bCopyOwed = false;  // it came before the barrier's answer, or can no longer come
  }
  if (m_nBarrierSendings > 1 || (m_nBarrierSendings == 1 && m_state != State::BarrierAnswered)) {
    m_bBarrierLeftovers = true;
    m_nBarrierOwedUntilMs = std::max(m_nBarrierOwedUntilMs, m_nLastBarrierMs + nTimeoutMs);
  }
  m_state = State::Idle;
}

CAnswerBook::Verdict CAnswerBook::OnTextAnswer(std::string_view reply, const Arrival& arrival) {
  Shape shape = Shape::Own;
  if (m_handshake.AnswersBarrier(reply)) {
    shape = Shape::BarrierLike;
  } else if (m_handshake.IsVersion(reply)) {
    shape = Shape::Leftover;
  }
  return Judge(shape, reply, arrival);
}

CAnswerBook::Verdict CAnswerBook::OnBinaryAnswer(const BinaryPacket& reply, const Arrival& arrival) {
  Shape shape = Shape::Own;
  if (reply.nLength > BP_REP_CMD && !(InExchange() && reply.data[BP_REP_CMD] == m_nBinaryCmd)) {
    if (reply.data[BP_REP_CMD] == CMD_HELLO) shape = Shape::BarrierLike;
    if (reply.data[BP_REP_CMD] == CMD_INFO) shape = Shape::Leftover;
  }
  const std::size_t nBytes = std::min(static_cast<std::size_t>(std::max(reply.nLength, 0)), reply.data.size());
  const std::string_view bytes(reinterpret_cast<const char*>(reply.data.data()), nBytes);
  return Judge(shape, bytes, arrival);
}

// One switch per state: a barrier judges every answer by its own rule, an
// exchange's wait (or none) only answers of the exchange's shape.
CAnswerBook::Verdict CAnswerBook::Judge(Shape shape, std::string_view bytes, const Arrival& arrival) {
  switch (m_state) {
    case State::Barrier:
    case State::BarrierAnswered:
    case State::WaitingOut:
      return JudgeDuringBarrier(shape, bytes, arrival);
    case State::Idle:
      if (shape != Shape::Own || !arrival.bProgramming) return Verdict::SetAside;
      return JudgeProgramming(bytes, arrival);
    case State::Awaiting:
      if (shape != Shape::Own) return Verdict::SetAside;
      if (arrival.bProgramming) return JudgeProgramming(bytes, arrival);
      ++m_nAnswers;
      m_bBarrierLeftovers = false;  // an answer to a later request: they came, or never will
      return Verdict::Take;
    case State::Taken:
      if (shape != Shape::Own) return Verdict::SetAside;
      // Answers to the other sendings of a request sent more than once,
      // copies included: the barrier that follows tells when the last has
      // come. Of a request sent once, programming tells the copy.
      if (arrival.bProgramming && m_nSendings <= 1) return JudgeProgramming(bytes, arrival);
      ++m_nAnswers;
      return Verdict::SetAside;
  }
  return Verdict::SetAside;
}

// Everything before the barrier's answer is set aside; the answer itself
// (and its copy) is told only where it can be.
CAnswerBook::Verdict CAnswerBook::JudgeDuringBarrier(Shape shape, std::string_view bytes, const Arrival& arrival) {
  // The request of an answer that may have been a copy was answered after
  // all, with the same text: nothing to send again.
  if (shape == Shape::Own && arrival.bProgramming && m_bSendAgain && !m_bUnplacedSeen && bytes == m_lastTaken)
    m_bSendAgain = false;
  if (shape != Shape::BarrierLike || m_state == State::WaitingOut) return Verdict::SetAside;
  m_state = State::BarrierAnswered;
  return Verdict::Barrier;
}

CAnswerBook::Verdict CAnswerBook::JudgeProgramming(std::string_view bytes, const Arrival& arrival) {
  const bool bSame = m_bCopyOwed && bytes == m_lastTaken;
  const bool bSentSinceTaken = m_firstSinceTaken.has_value();
  const bool bEarly = bSentSinceTaken && BeforeCrossing(*m_firstSinceTaken, arrival.nRxStartMs);
  // The copy follows its original at once: before any later request, or
  // while the first one still crosses the line.
  if (bSame && (!bSentSinceTaken || (bEarly && m_bLinePaced))) {
    ++m_nCopies;
    // After an answer that may itself have been the copy, this one is its
    // request's own answer or that answer's copy: the request was answered,
    // and a copy may still come.
    if (m_bMaybeCopy && !bSentSinceTaken) {
      m_bMaybeCopy = false;
      return Verdict::Copy;
    }
    m_bCopyOwed = false;
    return Verdict::Copy;
  }
  // No sending waits for it, none went out since the last answer taken,
  // or (on a paced line) it began too soon to answer the one that did.
  if (m_state != State::Awaiting || m_nSendings == 0 || !bSentSinceTaken || (bEarly && m_bLinePaced))
    return SetAsideUnplaced();
  // It may still be the copy, standing for an answer whose request was
  // lost: it began right after the answer taken last, or (where timing
  // proves nothing) sooner than its request could have crossed the line.
  if (bSame && (RightAfterTaken(arrival.nRxStartMs) || bEarly)) m_bMaybeCopy = true;
  ++m_nAnswers;
  m_bTookAnswer = true;
  m_bCopyOwed = true;
  m_lastTaken.assign(bytes);
  m_nTakenEndMs = arrival.nEndMs;
  m_firstSinceTaken.reset();
  m_bBarrierLeftovers = false;
  return Verdict::Take;
}

CAnswerBook::Verdict CAnswerBook::SetAsideUnplaced() {
  ++m_nUnplaced;
  if (InExchange()) {
    m_bUnplacedSeen = true;  // EndExchange puts it in doubt
  } else {
    m_nOwedUntilMs = std::max(m_bInDoubt ? m_nOwedUntilMs : 0, m_nLastSendMs + m_nMayComeMs);
    m_bInDoubt = true;
  }
  return Verdict::Unplaced;
}

// An answer cannot begin before the request it answers has crossed the
// line: on a paced line, whatever the device's own answer time.
bool CAnswerBook::BeforeCrossing(const Sending& sending, std::int64_t nRxStartMs) {
  return nRxStartMs - sending.nAtMs + CLOCK_SLACK_MS < sending.nLineMs;
}

// Where a copy begins: a character after its original ended.
bool CAnswerBook::RightAfterTaken(std::int64_t nRxStartMs) const {
  return (nRxStartMs - m_nTakenEndMs) * 1000 <= CLOCK_SLACK_MS * 1000 + m_nCharUs;
}
