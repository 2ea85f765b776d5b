#include "tools/loader-sim/Faults.h"

#include <algorithm>

namespace loadersim {

std::uint64_t CRandom::Next() {
  std::uint64_t z = (m_nState += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

bool CRandom::Chance(double dRate) {
  if (dRate <= 0) return false;
  return static_cast<double>(Next() >> 11) * 0x1.0p-53 < dRate;
}

std::int64_t CRandom::Below(std::int64_t n) {
  if (n <= 0) return 0;
  return static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(n));
}

CFaults::CFaults(const FaultOptions& options, std::uint64_t nSeed)
    : m_options(options),
      m_in(nSeed * 5 + 1),
      m_out(nSeed * 5 + 2),
      m_frame(nSeed * 5 + 3),
      m_answer(nSeed * 5 + 4),
      m_line(nSeed * 5 + 5) {}

bool CFaults::Pass(CRandom& random, double dLose, double dFlip, std::uint8_t& b) {
  if (random.Chance(dLose)) return false;
  if (random.Chance(dFlip)) b = static_cast<std::uint8_t>(b ^ (1u << random.Below(8)));
  return true;
}

bool CFaults::Refuse(int nData) {
  const bool bChosen =
      std::find(m_options.refuseAt.begin(), m_options.refuseAt.end(), nData) != m_options.refuseAt.end();
  return m_frame.Chance(m_options.dRefuse) || bChosen;
}

bool CFaults::LoseAnswer(int nData) const {
  return std::find(m_options.loseAnswerAt.begin(), m_options.loseAnswerAt.end(), nData) != m_options.loseAnswerAt.end();
}

std::int64_t CFaults::LateMs() {
  if (m_options.dLateShare < 1 && !m_answer.Chance(m_options.dLateShare)) return 0;
  return m_options.nLateMs + m_answer.Below(m_options.nLateRandomMs + 1);
}

}  // namespace loadersim
