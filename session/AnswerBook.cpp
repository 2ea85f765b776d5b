// Which request an answer belongs to (see AnswerBook.h).
#include "session/AnswerBook.h"

#include <algorithm>

#include "protocol/Packets.h"
#include "protocol/ReplyFields.h"

namespace {

// Send and receive times are whole milliseconds of the loop's clock: each
// may read up to 1 ms early.
constexpr std::int64_t CLOCK_SLACK_MS = 2;

// A handshake answer that reads like a record's answer tells nothing apart.
bool Telling(std::string_view reply) {
  const std::string_view code = ReplyCode(reply);
  return !reply.empty() && code != "06" && code != "15";
}

}  // namespace

void CAnswerBook::ForgetHandshake() {
  m_strGreeting.clear();
  m_strVersion.clear();
  m_strRange.clear();
  m_bInDoubt = false;
  m_bBarrierLeftovers = false;
  m_state = State::Idle;
  m_bInExchange = false;
}

bool CAnswerBook::CanTellTextBarrier() const { return Telling(m_strRange) || Telling(m_strGreeting); }

void CAnswerBook::OpenAccount(bool bLinePaced) {
  m_bStray = false;
  m_bLinePaced = bLinePaced;
  m_state = State::Idle;
  m_bInExchange = false;
}

void CAnswerBook::BeginExchange(std::uint8_t nBinaryCmd) {
  m_bInExchange = true;
  m_state = State::Awaiting;
  m_nBinaryCmd = nBinaryCmd;
  m_nSendings = 0;
  m_nAnswers = 0;
}

void CAnswerBook::NoteSending(std::int64_t nAtMs, int nLineMs) {
  if (m_nSendings == 0) m_nLineMs = nLineMs;
  if (m_nSendings < SENDINGS_KEPT) m_sendMs[static_cast<std::size_t>(m_nSendings)] = nAtMs;
  m_nLastSendMs = nAtMs;
  ++m_nSendings;
}

void CAnswerBook::EndExchange(std::int64_t nTimeoutMs) {
  // An answer to another sending, or to the only one, may still be on its
  // way: at the latest a time-out after the last sending.
  if (m_nSendings > 1 || (m_nSendings == 1 && m_nAnswers == 0)) {
    m_nOwedUntilMs = m_bInDoubt ? std::max(m_nOwedUntilMs, m_nLastSendMs + nTimeoutMs) : m_nLastSendMs + nTimeoutMs;
    m_bInDoubt = true;
  }
  m_bInExchange = false;
  m_state = State::Idle;
  m_nSendings = 0;
  m_nAnswers = 0;
}

void CAnswerBook::BeginBarrier(bool bTellable) {
  m_state = State::Barrier;
  m_bBarrierTellable = bTellable;
  m_nBarrierSendings = 0;
  m_bBarrierAnswered = false;
}

void CAnswerBook::EndBarrier(bool bResolved, std::int64_t nTimeoutMs) {
  m_state = State::Idle;
  if (bResolved) m_bInDoubt = false;
  if (m_nBarrierSendings > 1 || (m_nBarrierSendings == 1 && !m_bBarrierAnswered)) {
    m_bBarrierLeftovers = true;
    m_nBarrierOwedUntilMs = std::max(m_nBarrierOwedUntilMs, m_nLastBarrierMs + nTimeoutMs);
  }
  m_bBarrierAnswered = false;
}

CAnswerBook::Verdict CAnswerBook::OnTextAnswer(std::string_view reply, std::int64_t nRxStartMs, bool bProgramming) {
  Shape shape = Shape::Own;
  if ((Telling(m_strRange) && reply == m_strRange) || (Telling(m_strGreeting) && reply == m_strGreeting)) {
    shape = Shape::BarrierLike;  // answers to "L"
  } else if (Telling(m_strVersion) && reply == m_strVersion) {
    shape = Shape::Leftover;
  }
  return Judge(shape, nRxStartMs, bProgramming);
}

CAnswerBook::Verdict CAnswerBook::OnBinaryAnswer(const BinaryPacket& reply, std::int64_t nRxStartMs,
                                                 bool bProgramming) {
  Shape shape = Shape::Own;
  if (reply.nLength > BP_REP_CMD && !(m_bInExchange && reply.data[BP_REP_CMD] == m_nBinaryCmd)) {
    if (reply.data[BP_REP_CMD] == CMD_HELLO) shape = Shape::BarrierLike;
    if (reply.data[BP_REP_CMD] == CMD_INFO) shape = Shape::Leftover;
  }
  return Judge(shape, nRxStartMs, bProgramming);
}

CAnswerBook::Verdict CAnswerBook::Judge(Shape shape, std::int64_t nRxStartMs, bool bProgramming) {
  if (m_state == State::Barrier) {
    if (shape != Shape::BarrierLike || !m_bBarrierTellable) return Verdict::SetAside;
    m_bBarrierAnswered = true;
    return Verdict::Barrier;
  }
  if (shape != Shape::Own) return Verdict::SetAside;
  // Answers to the other sendings of a request sent more than once, copies
  // included: the barrier that follows tells when the last has come.
  if (m_state == State::Taken && m_nSendings > 1) {
    ++m_nAnswers;
    return Verdict::SetAside;
  }
  if (bProgramming && (m_state == State::Idle || m_nAnswers >= m_nSendings || TooSoon(nRxStartMs))) {
    m_bStray = true;
    return Verdict::Stray;
  }
  if (m_state == State::Idle) return Verdict::SetAside;
  ++m_nAnswers;
  if (m_state == State::Taken) return Verdict::SetAside;
  m_bBarrierLeftovers = false;  // an answer to a later request: they came, or never will
  return Verdict::Take;
}

// On a line that paces its bytes, an answer cannot begin before a request
// has crossed it: the n-th answer needs the n-th sending to have crossed,
// whatever the device's own answer time. Elsewhere timing tells nothing.
bool CAnswerBook::TooSoon(std::int64_t nRxStartMs) const {
  if (!m_bLinePaced) return false;
  const std::size_t i = static_cast<std::size_t>(std::min(m_nAnswers, SENDINGS_KEPT - 1));
  return nRxStartMs - m_sendMs[i] + CLOCK_SLACK_MS < m_nLineMs;
}
