// Faults of the line and of the device, drawn from seeded generators so that
// a run can be repeated. Each kind of decision draws from its own generator:
// the bytes of one direction never shift the draws of the other.
#pragma once

#include <cstdint>
#include <vector>

namespace loadersim {

struct FaultOptions {
  double dFlipIn = 0;   // rate of bytes to the device with one bit flipped
  double dFlipOut = 0;  // the same for bytes from the device
  double dLoseIn = 0;   // rate of bytes to the device lost on the way
  double dLoseOut = 0;
  double dDamage = 0;              // rate of request frames damaged on the way: dropped by the frame check
  double dRefuse = 0;              // rate of records and blocks refused
  std::vector<int> refuseAt;       // records and blocks refused, counted from 0 as they arrive
  std::vector<int> loseAnswerAt;   // answers to these records and blocks (counted alike) lost on the way
  std::int64_t nLateMs = 0;        // every answer this much later
  std::int64_t nLateRandomMs = 0;  // and up to this much more, drawn per answer
  double dLateShare = 1;           // share of answers that are late at all
  bool bLateWritesOnly = false;    // only answers to records and blocks are late: a flash busy writing
  double dDouble = 0;              // rate of answers sent twice
  int nSilentFrom = -1;            // from this request frame on (from 0) the device is dead
  int nHangUpAt = -1;              // the line hangs up when this record or block arrives
  int nSpeedAckLostByte = -1;      // text: this byte (from 0) of the acknowledgement of "N<d>" is lost
  // Lost lines beyond a record's.
  bool bHangUpAtEnd = false;      // text: the line hangs up when the end record (":00000001") arrives
  std::int64_t nHangUpAtMs = -1;  // the line hangs up at this time since the start, whatever runs then
};

// A small generator with the same sequence on every host (SplitMix64).
class CRandom {
 public:
  explicit CRandom(std::uint64_t nSeed) : m_nState(nSeed) {}
  std::uint64_t Next();
  bool Chance(double dRate);           // true at the given rate; draws nothing at rate 0
  std::int64_t Below(std::int64_t n);  // 0..n-1; 0 for n <= 0

 private:
  std::uint64_t m_nState;
};

class CFaults {
 public:
  CFaults(const FaultOptions& options, std::uint64_t nSeed);

  // A byte on its way: false when it is lost; otherwise b may have one bit flipped.
  bool PassIn(std::uint8_t& b) { return Pass(m_in, m_options.dLoseIn, m_options.dFlipIn, b); }
  bool PassOut(std::uint8_t& b) { return Pass(m_out, m_options.dLoseOut, m_options.dFlipOut, b); }
  bool DamageFrame() { return m_frame.Chance(m_options.dDamage); }
  bool Silent(int nFrame) const { return m_options.nSilentFrom >= 0 && nFrame >= m_options.nSilentFrom; }
  bool HangUp(int nData) const { return nData == m_options.nHangUpAt; }
  bool Refuse(int nData);
  bool LoseAnswer(int nData) const;
  std::int64_t LateMs();
  bool DoubleAnswer() { return m_answer.Chance(m_options.dDouble); }
  // What a byte becomes when the two ends of the line disagree on its speed.
  std::uint8_t Garbage() { return static_cast<std::uint8_t>(m_line.Next() >> 56); }

 private:
  static bool Pass(CRandom& random, double dLose, double dFlip, std::uint8_t& b);

  FaultOptions m_options;
  CRandom m_in;
  CRandom m_out;
  CRandom m_frame;
  CRandom m_answer;
  CRandom m_line;
};

}  // namespace loadersim
