// The text family's handshake replies (greeting, version, range), kept so
// that their leftovers are not taken for a record's answer: the greeting and
// the range answer "L", the barrier's request; the version is a leftover only.
#pragma once

#include <string>
#include <string_view>

class CHandshakeReplies {
 public:
  void Forget();
  void NoteGreeting(std::string_view reply) { m_strGreeting.assign(reply); }
  void NoteVersion(std::string_view reply) { m_strVersion.assign(reply); }
  void NoteRange(std::string_view reply) { m_strRange.assign(reply); }
  const std::string& Greeting() const { return m_strGreeting; }
  const std::string& Version() const { return m_strVersion; }

  // A text barrier can be told only once the device has answered "L".
  bool CanTellBarrier() const;
  // The reply reads as an answer to "L", or as the version's.
  bool AnswersBarrier(std::string_view reply) const;
  bool IsVersion(std::string_view reply) const;

 private:
  std::string m_strGreeting;
  std::string m_strVersion;
  std::string m_strRange;
};
