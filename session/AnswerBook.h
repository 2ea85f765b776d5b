// Which request an answer belongs to. A device's answers name no request,
// but its loader takes one frame at a time: its answers leave in the order of
// the frames it took, and each may be lost, damaged, late (up to the
// exchange's time-out) or sent twice, the copy right after the original.
// Answers of different requests differ in shape (a binary reply echoes its
// command; the text family's greeting, version and range replies each have
// their own). So:
// - An exchange takes the first answer of its own shape; answers to its other
//   sendings are set aside.
// - After an exchange whose answers are in doubt (it needed more than one
//   sending, or ended without its answer), a barrier request goes out whose
//   answer cannot be taken for the exchange's own: the hello in the binary
//   family, "L" in the text family. Every answer before the barrier's answer
//   is a leftover; once it has come, nothing is owed. A device that does not
//   answer the barrier is waited for instead: until every owed answer can no
//   longer come.
// - A reply shaped like an answer of the handshake (or of a barrier) is a
//   leftover, never the answer to a record.
// - While programming, an answer equal to the last one taken is its copy
//   when no request went out since, or when it began before the request
//   sent since could have crossed the line: on a line that paces its bytes
//   that is certain, and the copy is set aside. Elsewhere timing proves
//   nothing, and a request too short to tell by its crossing does not
//   either: such an answer (or one right after the answer taken) is taken,
//   but it may be the copy, standing for an answer whose request was lost.
//   Another answer of the same text before the barrier's shows the request
//   answered; otherwise, after the barrier, the request goes out once more
//   (a record sent again is written again, the same bytes at the same
//   address).
// - An answer that fits none of these cannot be placed: it is set aside,
//   and the exchanges after it are in doubt until a barrier has settled it,
//   before the next request or the verdict. It never ends programming.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/BinaryPacket.h"

// The reply state m_nReply, set by the parsers and taken by its consumers.
inline constexpr int REPLY_NONE = 0;
inline constexpr int REPLY_RECEIVING = 1;
inline constexpr int REPLY_COMPLETE = 2;
inline constexpr int REPLY_SINGLE_BYTE = 3;

// The session phase m_nPhase.
inline constexpr int PHASE_IDLE = 0;
inline constexpr int PHASE_PORT_OPEN = 1;
inline constexpr int PHASE_CONNECTED = 2;
inline constexpr int PHASE_PROGRAMMING = 3;

class CAnswerBook {
 public:
  enum class State {
    Idle,      // nothing sent that is still owed
    Awaiting,  // an exchange has sent its request and waits for its answer
    Taken,     // it took its answer: answers to its other sendings are set aside
    Barrier,   // a barrier request is out: everything before its answer is set aside
  };
  // What becomes of an answer that has just completed.
  enum class Verdict {
    Take,      // the waiting exchange's answer
    SetAside,  // a leftover, or an answer to another sending of the same request
    Barrier,   // the barrier's answer: nothing is owed any more
    Copy,      // the copy of the answer taken last: set aside
    Unplaced,  // fits no sending: set aside, and what follows is in doubt
  };

  // The text family's handshake answers, kept to tell their leftovers.
  void ForgetHandshake();
  void NoteGreeting(std::string_view reply) { m_strGreeting.assign(reply); }
  void NoteVersion(std::string_view reply) { m_strVersion.assign(reply); }
  void NoteRange(std::string_view reply) { m_strRange.assign(reply); }
  const std::string& Greeting() const { return m_strGreeting; }
  const std::string& Version() const { return m_strVersion; }
  // A text barrier can be told only once the device has answered "L".
  bool CanTellTextBarrier() const;

  // Programming opens a new account: copies are told from here, and
  // timing is evidence only on a line that paces its bytes.
  // nCharUs: the time of one character at the line's speed.
  void OpenAccount(bool bLinePaced, int nCharUs);
  // Answers set aside since the account opened, as copies and as unplaced.
  int CopiesSeen() const { return m_nCopies; }
  int UnplacedSeen() const { return m_nUnplaced; }

  // One exchange: begun, its sendings (with the time the frame was handed
  // over and the least time it takes on the line), its answer taken, ended.
  void BeginExchange(std::uint8_t nBinaryCmd);
  void NoteSending(std::int64_t nAtMs, int nLineMs);
  int Sendings() const { return m_nSendings; }  // of the exchange's request so far
  void NoteTaken() { m_state = State::Taken; }
  // Ends the exchange. When it needed more than one sending, got no answer
  // or is uncertain, its answers stay in doubt until nTimeoutMs after its
  // last sending.
  void EndExchange(std::int64_t nTimeoutMs);
  // The exchange took an answer that may stand for another's: once a
  // barrier has settled the doubt, its request goes out once more.
  bool SendAgain() const { return m_bSendAgain; }
  // The waiting exchange sends a request again that an uncertain one sent.
  bool Repeating() const { return m_bRepeating; }
  bool InExchange() const { return m_bInExchange; }
  // An exchange or a barrier waits: answers are judged.
  bool Judging() const { return m_bInExchange || m_state == State::Barrier; }
  // A probe of the device's speed on a line opened afresh: answers sent
  // before at another speed arrive garbled; the probe's may come until then.
  void ExpectUntil(std::int64_t nUntilMs) {
    m_bInDoubt = true;
    m_bBarrierLeftovers = false;
    m_nOwedUntilMs = nUntilMs;
  }
  bool InDoubt() const { return m_bInDoubt; }
  std::int64_t OwedUntilMs() const { return m_nOwedUntilMs; }

  // A barrier's answer can be told from its own leftovers only while an
  // earlier barrier's extra sendings cannot still be answered: an answer
  // taken since (to a later request) shows that they were.
  bool CanTellBarrier() const { return !m_bBarrierLeftovers; }
  std::int64_t BarrierOwedUntilMs() const { return m_nBarrierOwedUntilMs; }
  // bTellable: its answer can be told (else the barrier only waits).
  void BeginBarrier(bool bTellable);
  void NoteBarrierSending(std::int64_t nAtMs) {
    ++m_nBarrierSendings;
    m_nLastBarrierMs = nAtMs;
  }
  bool BarrierAnswered() const { return m_bBarrierAnswered; }
  // bResolved: the barrier was answered, or every owed answer can no longer
  // come. Its own answers may come until nTimeoutMs after its last sending.
  void EndBarrier(bool bResolved, std::int64_t nTimeoutMs);

  // The verdict on a complete answer that began at nRxStartMs and ended at
  // nEndMs. bProgramming: the rules of copies and unplaced answers apply.
  struct Arrival {
    std::int64_t nRxStartMs;
    std::int64_t nEndMs;
    bool bProgramming;
  };
  Verdict OnTextAnswer(std::string_view reply, const Arrival& arrival);
  Verdict OnBinaryAnswer(const BinaryPacket& reply, const Arrival& arrival);

  State CurrentState() const { return m_state; }

  // Added for the connect handshake: its greetings (the binary barrier's
  // request) may still be answered until nUntilMs, so a barrier's answer
  // cannot be told from theirs until then or until a later answer is taken.
  void ExpectBarrierLikeUntil(std::int64_t nUntilMs) {
    m_bBarrierLeftovers = true;
    m_nBarrierOwedUntilMs = std::max(m_nBarrierOwedUntilMs, nUntilMs);
  }

 private:
  enum class Shape { Own, BarrierLike, Leftover };

  Verdict Judge(Shape shape, std::string_view bytes, const Arrival& arrival);
  Verdict JudgeProgramming(std::string_view bytes, const Arrival& arrival);
  bool BeforeCrossing(std::int64_t nRxStartMs) const;
  bool RightAfterTaken(std::int64_t nRxStartMs) const;
  Verdict SetAsideUnplaced();

  State m_state = State::Idle;
  bool m_bInExchange = false;
  bool m_bInDoubt = false;
  bool m_bBarrierAnswered = false;
  bool m_bBarrierTellable = false;
  bool m_bBarrierLeftovers = false;  // a barrier's extra sendings may still be answered
  int m_nBarrierSendings = 0;
  std::int64_t m_nLastBarrierMs = 0;
  std::int64_t m_nBarrierOwedUntilMs = 0;
  int m_nCopies = 0;
  int m_nUnplaced = 0;
  // The answer taken last, while its copy may still come; the first sending
  // since it was taken (when, and the least time it takes on the line).
  bool m_bCopyOwed = false;
  std::string m_lastTaken;
  std::int64_t m_nTakenEndMs = 0;  // when it ended
  int m_nCharUs = 0;
  bool m_bSentSinceTaken = false;
  std::int64_t m_nFirstSendMs = 0;
  int m_nFirstLineMs = 0;
  bool m_bTookAnswer = false;  // the waiting exchange took an answer
  bool m_bMaybeCopy = false;   // ... that may be the copy of the one before, standing for another's
  bool m_bUncertain = false;   // an answer came that fits nothing
  bool m_bSendAgain = false;
  bool m_bRepeating = false;
  std::int64_t m_nMayComeMs = 0;  // the last exchange's time-out: how long its answers may take
  bool m_bLinePaced = false;
  std::uint8_t m_nBinaryCmd = 0;  // the command the waiting exchange sent
  int m_nSendings = 0;
  int m_nAnswers = 0;  // answers of the exchange's shape to its sendings, taken or set aside
  std::int64_t m_nLastSendMs = 0;
  std::int64_t m_nOwedUntilMs = 0;
  std::string m_strGreeting;
  std::string m_strVersion;
  std::string m_strRange;
};
