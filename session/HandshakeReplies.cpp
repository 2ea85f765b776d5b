// The text family's handshake replies (see HandshakeReplies.h).
#include "session/HandshakeReplies.h"

#include "protocol/ReplyFields.h"

namespace {

// A handshake reply that reads like a record's answer tells nothing apart.
bool Telling(std::string_view reply) {
  const std::string_view code = ReplyCode(reply);
  return !reply.empty() && code != "06" && code != "15";
}

}  // namespace

void CHandshakeReplies::Forget() {
  m_strGreeting.clear();
  m_strVersion.clear();
  m_strRange.clear();
}

bool CHandshakeReplies::CanTellBarrier() const { return Telling(m_strRange) || Telling(m_strGreeting); }

bool CHandshakeReplies::AnswersBarrier(std::string_view reply) const {
  return (Telling(m_strRange) && reply == m_strRange) || (Telling(m_strGreeting) && reply == m_strGreeting);
}

bool CHandshakeReplies::IsVersion(std::string_view reply) const {
  return Telling(m_strVersion) && reply == m_strVersion;
}
