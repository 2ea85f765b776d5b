// The record of each connection attempt for the update log: begun when the
// chosen port is about to open, handed to the observer when the main line
// ends the attempt.
#include "session/AttemptLog.h"

#include <cstdio>
#include <string>

#include "ports/PortTable.h"
#include "ports/machine/PortPath.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "session/UpdateDlg.h"

namespace {

// A message of the string table on one line: its line breaks as blanks.
std::string OneLine(const char* pszText) {
  std::string text;
  for (const char* p = pszText; *p != '\0'; ++p) {
    const bool bBreak = *p == '\r' || *p == '\n';
    if (!bBreak) {
      text += *p;
    } else if (!text.empty() && text.back() != ' ') {
      text += ' ';
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The message that told the outcome, where the session did not name one.
int OutcomeMessage(UpdateOutcome outcome, int nNoted) {
  if (nNoted != 0) return nNoted;
  switch (outcome) {
    case UpdateOutcome::Success:
    case UpdateOutcome::SuccessUnconfirmed:
      return static_cast<int>(IDS_SUCCESS);
    case UpdateOutcome::Aborted:  // between records: no box said it
      return static_cast<int>(IDS_PROG_ABORTED);
    case UpdateOutcome::ProgrammingError:  // the link was gone before the first record
      return static_cast<int>(IDS_ERR_NO_CONNECTION);
    case UpdateOutcome::ImageRefused:
      return static_cast<int>(IDS_BAD_ADDRESS);
    case UpdateOutcome::PortNotOpened:
      return static_cast<int>(IDS_PORT_IN_USE);
    case UpdateOutcome::NoConnection:
      return static_cast<int>(IDS_NO_CONNECTION);
    case UpdateOutcome::LineLost:
      return static_cast<int>(IDS_LINE_LOST);
    case UpdateOutcome::None:
    case UpdateOutcome::BadImage:
    case UpdateOutcome::NoTimer:
      break;
  }
  return 0;
}

}  // namespace

void CAttemptLog::Begin(std::int64_t nNowMs) {
  m_record = AttemptRecord{};
  m_bActive = TRUE;
  m_nStartMs = nNowMs;
  m_nMessage = 0;
  if (m_pObserver != nullptr) m_pObserver->AttemptStarted();
}

void CAttemptLog::NoteDeviceClass(int nHi, int nLo) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X 0x%02X", static_cast<unsigned>(nHi & 0xFF),
                static_cast<unsigned>(nLo & 0xFF));
  m_record.deviceAnswer = text;
}

void CAttemptLog::NoteSending(BOOL bResend) {
  ++m_record.nSendings;
  if (bResend) ++m_record.nResends;
}

void CAttemptLog::End(UpdateOutcome outcome) {
  if (!m_bActive) return;
  m_bActive = FALSE;
  if (m_pObserver != nullptr) m_pObserver->AttemptEnded(m_record, outcome);
}

// The port's device as the port table knows it, taken before the port
// opens: a device that goes away during the attempt is still named.
// Without discovery (-comN) the table names none: then the device that
// holds the number now.
void CUpdateDlg::BeginAttempt() {
  m_attempt.Begin(m_loop.NowMs());
  AttemptRecord& record = m_attempt.Record();
  record.nPort = PortNumber();
  if (m_nPortIndex < 0 || m_nPortIndex >= PORT_TABLE_ROWS) return;
  const PortEntry& row = g_portTable[static_cast<std::size_t>(m_nPortIndex)];
  record.devicePath = row.path.empty() && record.nPort > 0 ? ResolvePortPath(record.nPort) : row.path;
  record.deviceIdentity = row.identity;
}

// The options that change how the device is spoken to, as typed without
// their '-'. The jsp bytes stay out: a greeting may be a device's key.
std::string CUpdateDlg::AttemptOptions() const {
  std::string text;
  const auto add = [&text](bool bSet, const std::string& word) {
    if (!bSet) return;
    if (!text.empty()) text += ' ';
    text += word;
  };
  add(!m_bBaudSwitch, "B");
  add(m_bEvenParity != FALSE, "even");
  add(m_bStopBit != FALSE, "stopbit");
  add(m_strAddr1 + m_strAddr2 != "AA", "AD" + m_strAddr1 + m_strAddr2);
  add(m_nTimeoutFactor != 1, "TO" + std::to_string(m_nTimeoutFactor));
  add(m_bJsp != FALSE, "jsp");
  add(!m_bBinary && m_bBrenzel, "brenzel");
  add(m_bBinary && m_bLumatra, "lumatra");
  add(m_bDspAvr != FALSE, "dspavr");
  add(m_bMega128 != FALSE, "mega128");
  add(m_bAdr16 != FALSE, "adr16");
  return text;
}

void CUpdateDlg::EndAttempt() {
  if (!m_attempt.IsActive()) return;
  AttemptRecord& record = m_attempt.Record();
  record.nDurationMs = m_loop.NowMs() - m_attempt.StartMs();
  record.release = m_image.name;
  record.nKind = m_image.kind;
  record.family = m_bBinary ? "binary" : "text";
  record.options = AttemptOptions();
  if (m_nOutcome != UpdateOutcome::PortNotOpened && m_nBaudIndex >= 0 &&
      m_nBaudIndex < static_cast<int>(g_baudTable.size())) {
    record.nBaud = g_baudTable[static_cast<std::size_t>(m_nBaudIndex)];
  }
  if (!m_bBinary) record.nImageChecksum = m_image.checksum;
  record.nMessage = OutcomeMessage(m_nOutcome, m_attempt.Message());
  record.outcome = OneLine(LoadString(static_cast<UINT>(record.nMessage)));
  if (m_nOutcome == UpdateOutcome::SuccessUnconfirmed) {
    record.outcome += ' ';
    record.outcome += OneLine(LoadString(IDS_CHECKSUM_UNCONFIRMED));
  }
  m_attempt.End(m_nOutcome);
}
