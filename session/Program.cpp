// Programming and verification: the range test, the record loop with its
// progress, the text family's checksum, and the outcome shown to the user.
#include <string>

#include "protocol/Packets.h"
#include "protocol/ReplyFields.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "session/DeviceRecords.h"
#include "session/UpdateDlg.h"

namespace {

constexpr int PROGRESS_PASSES = 500;
constexpr int RECORD_PASSES = 100;
constexpr int SLOW_LINE_BEFORE_PASSES = 3000;  // 57600 and 19200 baud only
constexpr int SLOW_LINE_AFTER_PASSES = 500;
constexpr int SLOW_LINE_BELOW_INDEX = 2;
constexpr int CHECKSUM_TICKS = 100;
constexpr int FINAL_PAUSE_TICKS = 7;
constexpr int QUIET_TICKS = 2;  // before the first record
constexpr int CHECKSUM_REQUEST_TYPE = 0x21;

// Exchange results are message numbers.
constexpr int Result(UINT nId) { return static_cast<int>(nId); }

}  // namespace

struct CUpdateDlg::ProgramState {
  int nResult = 0;              // 0 or the number of the message that says what failed
  int nBytesSent = 0;           // text family: 16 per record sent
  int nBytesAccepted = 0;       // lumatra: 128 per accepted block
  BOOL bAllSent = FALSE;        // the record loop got through every record
  BOOL bUnconfirmed = FALSE;    // text family: the checksum request went unanswered
  std::string strStatus;        // the status text before the outcome: progress or checksum
  StatusFigures statusFigures;  // what strStatus stands for
};

BOOL CUpdateDlg::Program() {
  if (!ImageFitsDevice()) {
    m_view.MessageBox(RangeRefusalText(), LoadString(AFX_IDS_APP_TITLE), MB_OK | MB_ICONERROR);
    m_nOutcome = UpdateOutcome::ImageRefused;
    return FALSE;
  }
  m_view.SetWaitCursor(true);
  // Answers to the handshake's last polls may still be on their way: let the
  // line fall quiet through a whole tick first, at most two ticks (the
  // keep-alive of the connected phase takes them, and sends nothing so soon).
  m_nSendTicks = 0;
  WaitWhile(TRUE, [this] { return m_nRxTicks < QUIET_TICKS && m_nSendTicks < QUIET_TICKS && m_link.IsOpen(); });
  if (!WaitIdle()) {
    m_view.SetWaitCursor(false);
    m_nOutcome = UpdateOutcome::ProgrammingError;
    return FALSE;
  }
  m_nSendTicks = 0;
  m_nWaitTicks = 0;
  m_nPhase = PHASE_PROGRAMMING;
  m_view.FocusWindow();
  m_answers.OpenAccount(m_link.IsLinePaced() != FALSE, CharacterUs());
  g_bAbort = FALSE;
  g_bAbortEnabled = TRUE;  // from now on Esc aborts through the pump
  m_link.Purge();

  ProgramState state;
  ProgramRecords(state);
  if (!m_bBinary) VerifyTextDevice(state);
  FinishProgramming(state);

  g_bAbort = FALSE;
  g_bAbortEnabled = FALSE;
  if (!m_bBinary) SendText("Q", TRUE);
  m_view.SetWaitCursor(false);
  return TRUE;
}

BOOL CUpdateDlg::ImageFitsDevice() {
  m_nImageStart = m_image.Start();
  m_nImageEnd = static_cast<int>(m_image.End());
  m_nRangeRefusal = 0;
  if (m_bBinary && m_bDspAvr) return TRUE;
  // A range the device did not give, or one that is no range, lets nothing in.
  if (m_bBinary && !m_bDevClassKnown) {
    m_nRangeRefusal = IDS_RANGE_UNKNOWN_CLASS;
  } else if (m_nDevLo > m_nDevHi) {
    m_nRangeRefusal = IDS_RANGE_NO_RANGE;
  }
  if (m_nRangeRefusal != 0) return FALSE;
  const bool bOverlaps = m_nImageStart <= m_nDevHi && m_nImageEnd >= m_nDevLo;
  return !bOverlaps && m_nImageEnd < IMAGE_ADDRESS_LIMIT;
}

void CUpdateDlg::ProgramRecords(ProgramState& state) {
  const int nCount = m_image.count;
  const int nTotal = static_cast<int>(m_image.BytesToProgram());
  int nShown = -1;
  for (int i = 0; i < nCount && m_nPhase != PHASE_IDLE && !g_bAbort && !m_bQuit; ++i) {
    const int nPercent = i * 100 / nCount;
    if (nPercent != nShown) {
      nShown = nPercent;
      state.strStatus = FormatString(IDS_PROGRESS, nTotal, nPercent);
      state.statusFigures = {StatusKind::Progress, i * static_cast<int>(m_image.RecordBytes()), nTotal, nPercent};
      m_wndStatus.SetWindowText(state.strStatus, state.statusFigures);
      WaitPumping(FALSE, PROGRESS_PASSES);
    }
    if (m_nBaudIndex < SLOW_LINE_BELOW_INDEX) WaitPumping(TRUE, SLOW_LINE_BEFORE_PASSES);
    state.nResult = m_bBinary ? SendBlock(state, m_image.Record(static_cast<std::size_t>(i)))
                              : SendTextRecord(state, m_image.Record(static_cast<std::size_t>(i)));
    m_attempt.NoteRecordsSent(i + 1);
    if (state.nResult != 0) return;
    if (m_nBaudIndex < SLOW_LINE_BELOW_INDEX) WaitPumping(TRUE, SLOW_LINE_AFTER_PASSES);
    state.bAllSent = i + 1 == nCount;
  }
}

int CUpdateDlg::SendBlock(ProgramState& state, const ImageRecord& record) {
  // lumatra scrambles its first block as a version check.
  const bool bScramble = (m_bLumatra && state.nBytesAccepted == 0) || m_bScrambleAll;
  const BinaryPacket request = BuildBlockRequest(record, bScramble, m_bAdr16 != FALSE);
  WaitPumping(FALSE, RECORD_PASSES);
  const int nResult = BinaryRequest(request);
  if (nResult == 0 && m_bLumatra) state.nBytesAccepted += static_cast<int>(BINARY_RECORD_BYTES);
  return nResult;
}

int CUpdateDlg::SendTextRecord(ProgramState& state, const ImageRecord& record) {
  TextRecordBuffer text{};
  FormatTextRecord(record, text);
  state.nBytesSent += static_cast<int>(TEXT_RECORD_BYTES);
  WaitPumping(FALSE, RECORD_PASSES);
  return TextRequest(text.data());
}

// End of data, then the checksum that the device worked out over what it
// received, compared with the release's.
void CUpdateDlg::VerifyTextDevice(ProgramState& state) {
  TextRecordBuffer record{};
  FormatControlRecord(record, 0, 0, 1);
  TextRequest(record.data());  // sent after failures and aborts too; its answer tells nothing
  if (state.nResult == 0 && !m_link.IsOpen()) state.nResult = Result(IDS_ERR_NO_CONNECTION);
  if (state.nResult != 0 || g_bAbort || m_bQuit) return;

  state.strStatus = LoadString(IDS_CHECKSUM);
  state.statusFigures = {};
  m_wndStatus.SetWindowText(state.strStatus);
  int nByteCount = state.nBytesSent & 0xFFFF;
  if (nByteCount == 0) nByteCount = 0xFFFF;
  FormatControlRecord(record, 2, m_image.Start(), CHECKSUM_REQUEST_TYPE, nByteCount);
  if (TextCommand(record.data(), CHECKSUM_TICKS) != 0) {
    // Older loaders do not answer: updated, but not confirmed. A line that
    // is gone confirms nothing at all.
    if (!m_link.IsOpen()) {
      state.nResult = Result(IDS_ERR_NO_CONNECTION);
      return;
    }
    state.bUnconfirmed = TRUE;
    return;
  }
  unsigned nReported = 0;  // 0 when the answer holds no number
  ReadHexField(m_strReply, 2, 4, nReported);
  m_attempt.NoteDeviceChecksum(nReported);
  if (nReported != m_image.checksum) {
    state.nResult = Result(IDS_ERR_CRC);
    return;
  }
  FormatControlRecord(record, 0, 0, 0x33);
  if (TextRequest(record.data()) != 0) {
    state.nResult = Result(m_link.IsOpen() ? IDS_ERR_PROGRAMMING : IDS_ERR_NO_CONNECTION);
  }
}

// Every doubt is settled before the outcome is shown; what arrives after it
// is set aside (the trace keeps it) and changes nothing.
void CUpdateDlg::FinishProgramming(ProgramState& state) {
  const BOOL bAborted = g_bAbort || m_bQuit;
  // A loop that stopped early without an error or an abort wrote only part
  // of the image: never report that as an update.
  if (state.nResult == 0 && !bAborted && !state.bAllSent) state.nResult = Result(IDS_ERR_NO_CONNECTION);
  if (state.nResult == 0 && !bAborted) SettleBeforeVerdict();
  // A line lost while the last doubts were settled leaves them unsettled.
  if (state.nResult == 0 && !bAborted && !m_link.IsOpen()) state.nResult = Result(IDS_ERR_NO_CONNECTION);
  if (state.nResult != 0) {
    ShowProgrammingError(state);
    return;
  }
  if (!bAborted) {
    std::string text = LoadString(IDS_SUCCESS);
    if (state.bUnconfirmed) text += LoadString(IDS_CHECKSUM_UNCONFIRMED);
    m_wndStatus.SetWindowText(text, {StatusKind::Success});
  }
  if (bAborted) {
    m_nOutcome = UpdateOutcome::Aborted;
  } else {
    m_nOutcome = state.bUnconfirmed ? UpdateOutcome::SuccessUnconfirmed : UpdateOutcome::Success;
  }
  m_view.Beep(MB_ICONINFORMATION);
  m_nWaitTicks = 0;
  WaitWhile(TRUE, [this] { return m_nWaitTicks < FINAL_PAUSE_TICKS && m_link.IsOpen(); });
}

void CUpdateDlg::ShowProgrammingError(ProgramState& state) {
  // A refused first block of lumatra is its scrambled version check.
  if (m_bLumatra && state.nBytesAccepted == 0 && state.nResult == Result(IDS_ERR_NAK))
    state.nResult = Result(IDS_ERR_VERSION);
  m_view.MessageBox(LoadString(static_cast<UINT>(state.nResult)), LoadString(AFX_IDS_APP_TITLE),
                    MB_OK | MB_ICONWARNING);
  m_attempt.NoteMessage(state.nResult);
  m_nOutcome = state.nResult == Result(IDS_PROG_ABORTED) ? UpdateOutcome::Aborted : UpdateOutcome::ProgrammingError;
}
