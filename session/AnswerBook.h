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
#include <optional>
#include <string>
#include <string_view>

#include "protocol/BinaryPacket.h"
#include "session/HandshakeReplies.h"

class CAnswerBook {
 public:
  // Where the book stands: an exchange's wait, a barrier's, or neither.
  // What else it keeps (a doubt, a copy owed, a sending again) holds across
  // these and is kept beside them.
  enum class State {
    Idle,             // nothing waits: answers are leftovers, copies or unplaced
    Awaiting,         // an exchange has sent its request and waits for its answer
    Taken,            // it took its answer: answers to its other sendings are set aside
    Barrier,          // a barrier request is out: everything before its answer is set aside
    BarrierAnswered,  // ... and its answer came: nothing is owed any more
    WaitingOut,       // a barrier whose answer cannot be told: it waits until nothing owed can come
  };
  // What becomes of an answer that has just completed.
  enum class Verdict {
    Take,      // the waiting exchange's answer
    SetAside,  // a leftover, or an answer to another sending of the same request
    Barrier,   // the barrier's answer: nothing is owed any more
    Copy,      // the copy of the answer taken last: set aside
    Unplaced,  // fits no sending: set aside, and what follows is in doubt
  };

  // The text family's handshake replies, kept to tell their leftovers. A new
  // handshake forgets them, and whatever an earlier line left owed.
  CHandshakeReplies& Handshake() { return m_handshake; }
  const CHandshakeReplies& Handshake() const { return m_handshake; }
  void ForgetHandshake();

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
  void NoteTaken();
  // Ends the exchange. When it needed more than one sending, got no answer
  // or saw an unplaced answer, its answers stay in doubt until nTimeoutMs
  // after its last sending.
  void EndExchange(std::int64_t nTimeoutMs);
  // The exchange took an answer that may stand for another's: once a
  // barrier has settled the doubt, its request goes out once more.
  bool SendAgain() const { return !InExchange() && m_bSendAgain; }
  // The waiting exchange sends again a request that the one before sent.
  bool Repeating() const { return InExchange() && m_bSendAgain; }
  bool InExchange() const { return m_state == State::Awaiting || m_state == State::Taken; }
  // An exchange or a barrier waits: answers are judged.
  bool Judging() const { return m_state != State::Idle; }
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
  void BeginBarrier(bool bTellable) {
    m_state = bTellable ? State::Barrier : State::WaitingOut;
    m_nBarrierSendings = 0;
  }
  void NoteBarrierSending(std::int64_t nAtMs) {
    ++m_nBarrierSendings;
    m_nLastBarrierMs = nAtMs;
  }
  bool BarrierAnswered() const { return m_state == State::BarrierAnswered; }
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
  // A sending: when its frame was handed over, and the least time it takes
  // on the line.
  struct Sending {
    std::int64_t nAtMs;
    int nLineMs;
  };

  Verdict Judge(Shape shape, std::string_view bytes, const Arrival& arrival);
  Verdict JudgeDuringBarrier(Shape shape, std::string_view bytes, const Arrival& arrival);
  Verdict JudgeProgramming(std::string_view bytes, const Arrival& arrival);
  static bool BeforeCrossing(const Sending& sending, std::int64_t nRxStartMs);
  bool RightAfterTaken(std::int64_t nRxStartMs) const;
  Verdict SetAsideUnplaced();

  State m_state = State::Idle;
  CHandshakeReplies m_handshake;

  // The doubt: answers may still come until m_nOwedUntilMs that no
  // exchange waits for.
  bool m_bInDoubt = false;
  std::int64_t m_nOwedUntilMs = 0;
  std::int64_t m_nMayComeMs = 0;  // the last exchange's time-out: how long its answers may take

  // Barriers: an earlier one's extra sendings may still be answered until
  // m_nBarrierOwedUntilMs; the sendings of the one under way.
  bool m_bBarrierLeftovers = false;
  std::int64_t m_nBarrierOwedUntilMs = 0;
  int m_nBarrierSendings = 0;
  std::int64_t m_nLastBarrierMs = 0;

  // The account of programming: the line, the answers set aside, and the
  // answer taken last, while its copy may still come, with the first
  // sending since it was taken.
  bool m_bLinePaced = false;
  int m_nCharUs = 0;
  int m_nCopies = 0;
  int m_nUnplaced = 0;
  bool m_bCopyOwed = false;
  std::string m_lastTaken;
  std::int64_t m_nTakenEndMs = 0;  // when it ended
  std::optional<Sending> m_firstSinceTaken;

  // The waiting exchange: its command, its sendings and the answers of its
  // shape to them (taken or set aside), and what it saw.
  std::uint8_t m_nBinaryCmd = 0;
  int m_nSendings = 0;
  int m_nAnswers = 0;
  std::int64_t m_nLastSendMs = 0;
  bool m_bTookAnswer = false;    // it took an answer while programming
  bool m_bMaybeCopy = false;     // ... that may be the copy of the one before, standing for another's
  bool m_bUnplacedSeen = false;  // an answer came that fits nothing
  // The exchange's answer may have stood for another's: the next exchange
  // sends the same request again (it is then repeating).
  bool m_bSendAgain = false;
};
