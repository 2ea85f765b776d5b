// The update window: its state, the settings it runs with, and the whole
// update session that runs on the window's thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "image/FirmwareImage.h"
#include "platform/loop/MessageLoop.h"
#include "platform/system/Message.h"
#include "protocol/BinaryFrame.h"
#include "protocol/BinaryPacket.h"
#include "protocol/Packets.h"
#include "protocol/TextFrame.h"
#include "serial/LinkSeam.h"
#include "serial/SerialMessages.h"
#include "session/AnswerBook.h"
#include "session/AttemptLog.h"
#include "session/UpdateOutcome.h"
#include "session/UpdateView.h"

inline constexpr UINT WM_START_UPDATE = WM_USER + 70;  // wParam: show the port chooser first
inline constexpr UINT IDT_TICK = 101;
inline constexpr UINT TICK_TIMER_PERIOD_MS = 50;
inline constexpr int TIMER_MESSAGES_PER_TICK = 5;  // a tick is nominally 250 ms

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

// Line speeds in bit/s, indexed by m_nBaudIndex.
inline constexpr std::array<int, 7> g_baudTable = {57600, 19200, 9600, 4800, 2400, 1200, 38400};

// Requests to abort, raised by Esc, Exit and a lost device; see TickTimer.cpp.
extern BOOL g_bAbort;
extern BOOL g_bAbortEnabled;
extern int g_nTickDivider;
extern BOOL g_bInTimer;
// Set while OnSerialRx drains the receive ring; see Receive.cpp.
extern BOOL g_bRxBusy;

// The status text control, bound to the view by DoDataExchange.
class CStatusControl {
 public:
  void Bind(IUpdateView* pView) { m_pView = pView; }
  void SetWindowText(const std::string& text, const StatusFigures& figures = {});

 private:
  IUpdateView* m_pView = nullptr;
};

class CUpdateDlg;
struct DeviceFamily;   // DeviceFamily.h
struct ExchangeSteps;  // Exchanges.cpp

// The window as the link sees it: a Write that waits for room and a stop
// that waits for the threads keep the window's messages flowing through the
// window's own waits.
class CDlgLinkWindow final : public ILinkWindow {
 public:
  explicit CDlgLinkWindow(CUpdateDlg& dlg) : m_dlg(dlg) {}
  void PumpMessages(BOOL bDialog) override;
  void WaitPumping(BOOL bDialog, int nCount) override;
  void SetWaitCursor(bool bWait) override;

 private:
  CUpdateDlg& m_dlg;
};

class CUpdateDlg final {
 public:
  CUpdateDlg(IUpdateView& view, IMessageLoop& loop, ISerialLink& link, const FirmwareImage& image = g_image);
  CUpdateDlg(const CUpdateDlg&) = delete;
  CUpdateDlg& operator=(const CUpdateDlg&) = delete;
  ~CUpdateDlg();

  // Creates the window, runs it until it closes and returns IDCANCEL or IDOK.
  int DoModal();

  // Window set-up and teardown (UpdateDlg.cpp).
  BOOL OnInitDialog();
  void OnDestroy();
  void DoDataExchange();
  UINT OnQueryDragIcon() const { return m_hIcon; }

  // Ticks and waits (TickTimer.cpp).
  void OnTimer(UINT nIdEvent);
  // Runs every message the queue holds now; TRUE when it took any.
  BOOL PumpMessages(BOOL bDialog);
  // nCount passes of PumpMessages, each emptying the queue; it ends early
  // on an abort, and after a pass that found the queue empty, since the
  // passes that follow would find the same.
  void WaitPumping(BOOL bDialog, int nCount);
  void SetWaitCursor(bool bWait) { m_view.SetWaitCursor(bWait); }
  // Pumps messages while stillWaiting() holds, sleeping until the next
  // message whenever the queue is empty; ends early when a quit is seen.
  template <class Condition>
  void WaitWhile(BOOL bDialog, Condition stillWaiting);

  // The main line and the buttons (MainLine.cpp).
  LRESULT OnStartUpdate(WPARAM wParam, LPARAM lParam);
  BOOL OpenPort();
  void OnOK();
  void OnCancel();
  BOOL PreTranslateMessage(const Message& msg);

  // The port chooser (PortChooser.cpp).
  BOOL ChoosePort();

  // The connect handshake (Connect.cpp).
  BOOL Connect(BOOL bPulse);

  // Programming and verification (Program.cpp).
  BOOL Program();

  // Request and answer exchanges with the device (Exchanges.cpp); each gives
  // 0 or the number of the message that says what went wrong. WaitIdle waits
  // for a reply under way to end; FALSE when the link closed meanwhile.
  BOOL WaitIdle();
  int TextRequest(const char* pszText);
  int TextCommand(const char* pszText, int nLimit);
  int BinaryRequest(BinaryPacket packet);
  int SpeedRequest(int n);

  // Received bytes (Receive.cpp).
  LRESULT OnSerialRx(WPARAM wParam, LPARAM lParam);

  // Requests to the device (Sends.cpp).
  int SendText(const char* pszText, BOOL bAddressed);
  int SendBinary(BinaryPacket packet, int nStartByte);

  UpdateOutcome Outcome() const { return m_nOutcome; }

  // The record of each attempt, for the update log (AttemptLog.cpp).
  CAttemptLog m_attempt;

  // Settings, given by start-up before the window runs.
  int m_nPortIndex = 0;
  BOOL m_bChoosePort = TRUE;
  BOOL m_bBaudSwitch = TRUE;
  BOOL m_bBrenzel = FALSE;
  BOOL m_bDspAvr = FALSE;
  BOOL m_bMega128 = FALSE;
  BOOL m_bAdr16 = FALSE;
  BOOL m_bJsp = FALSE;
  std::array<std::uint8_t, 4> m_jspBytes = {0x7F, 0x20, 0x01, 0x01};
  BOOL m_bEvenParity = FALSE;
  BOOL m_bStopBit = FALSE;
  BOOL m_bLumatra = FALSE;
  BOOL m_bBinary = FALSE;
  std::string m_strAddr1 = "A";
  std::string m_strAddr2 = "A";
  int m_nTimeoutFactor = 1;

  // Session state.
  ISerialLink& m_link;
  UINT m_nTimer = 0;
  int m_nReply = REPLY_NONE;  // REPLY_* (above)
  int m_nRxState = 0;
  int m_nPhase = PHASE_IDLE;  // PHASE_* (above)
  BOOL m_bScrambleAll = FALSE;
  int m_nPollTicks = 0;
  int m_nRxTicks = 0;
  int m_nSendTicks = 0;
  int m_nWaitTicks = 0;
  int m_nAliveTicks = 0;
  int m_nBaudIndex = 2;
  int m_nDevType = 0;
  int m_nImageStart = 0;
  int m_nImageEnd = 0;
  // A device whose reserved range is never learnt keeps this full range, so
  // that every image is refused rather than written blind.
  int m_nDevLo = 0x0000;
  int m_nDevHi = 0xFFFF;
  // What the handshake learnt of the range (Connect.cpp): a binary device's
  // class that the class table does not know leaves its range unknown, and
  // the range test then refuses; m_nRangeRefusal is the message that says
  // why (0 for the plain one), RangeRefusalText its text.
  BOOL m_bDevClassKnown = TRUE;
  int m_nDevClassHi = 0;  // bytes 9 and 8 of the information answer
  int m_nDevClassLo = 0;
  UINT m_nRangeRefusal = 0;
  std::string RangeRefusalText() const;
  std::string m_strReply;
  BinaryPacket m_binReply;

  // Receiving and answers (Receive.cpp, TextReceive.cpp, BinaryReceive.cpp,
  // Exchanges.cpp). The parsers keep their frame here between messages;
  // m_nRxState is their state.
  TextRx m_textRx;
  BinaryRx m_binaryRx;
  void TextRxByte(std::uint8_t b);
  void BinaryRxByte(std::uint8_t b);
  // One cycle of an exchange ends here: blocks until the next message when
  // the cycle left nothing queued. FALSE once a quit was seen.
  BOOL AwaitNextMessage();

  // Which request an answer belongs to (AnswerBook.h; the window's side in
  // Answers.cpp): the exchanges tell the book of their sendings and answers,
  // the parsers of every answer, and a barrier ends a doubt.
  CAnswerBook m_answers;
  std::int64_t m_nRxStartMs = 0;     // when the current reply frame began (the loop's clock)
  std::int64_t m_nWriteStartMs = 0;  // when the last frame was handed to the link
  void NoteSending(int nFrameBytes);
  int Settle(int nResult, int nResendTicks, int nTimeoutTicks);
  std::int64_t AnswerMayComeMs(int nTimeoutTicks) const;
  BOOL RunBarrier(int nResendTicks, int nTimeoutTicks);
  BOOL SendBarrierRequest();
  std::string m_strTaken;  // the taken answer, kept across a barrier
  std::string m_strHeld;   // ... and while a frame after it is judged
  void AnswerArrived();
  void SettleBeforeVerdict();
  int LineBaud() const;  // the line's speed now
  int CharacterUs() const;
  template <class Cycles>
  int SettledExchange(std::uint8_t nBinaryCmd, int nResendTicks, int nTimeoutTicks, Cycles cycles);
  int ExchangeCycles(const ExchangeSteps& steps);
  // The family m_bBinary names, and a request's time-out there in ticks.
  const DeviceFamily& Family() const;
  int RequestLimit(const DeviceFamily& family) const;
  CStatusControl m_wndStatus;
  UINT m_hIcon = 0;
  FontDesc m_font;

  // The hello with this window's jsp bytes (see OnInitDialog).
  BinaryPacket m_pktHelloJsp = PKT_HELLO_JSP;

 private:
  // The main line's steps (MainLine.cpp).
  BOOL OpenChosenPort(BOOL bChoose);
  int PortNumber() const;
  UINT OpenFailedText() const;
  // False, after telling the user, when the chosen row's device path now
  // leads to another device (PortChooser.cpp).
  BOOL ChosenPortStillThere();
  void CloseLink();
  void BeginAttempt();
  void EndAttempt();
  std::string AttemptOptions() const;
  // The endings of a lost line and of an attempt that never programmed
  // (MainLine.cpp).
  void EndUnconnected();
  void NoteLineLost();

  // The connect handshake's steps (Connect.cpp).
  struct ConnectState;
  BOOL ConnectLoop(ConnectState& state);
  void ConnectPoll(ConnectState& state);
  void ConnectRtsPulse(ConnectState& state);
  BOOL ConnectReply(ConnectState& state);
  BOOL ConnectVersionAnswer(ConnectState& state);
  BOOL ConnectInfoAnswer();
  void ConnectSingleByte(ConnectState& state);
  BOOL ConnectMaySend(ConnectState& state);
  void ConnectWakeResend(ConnectState& state);
  void ConnectSayWake(ConnectState& state);
  BOOL ConnectSettled(ConnectState& state);
  std::int64_t AnswerTicksMs(int nTicks) const;
  void ConnectIdentified(const ConnectState& state);
  void ConnectSpeedSwitch(int nDigit);
  void ConnectControlRecords(std::string& status);

  // Programming's steps (Program.cpp).
  struct ProgramState;
  BOOL ImageFitsDevice();
  void ProgramRecords(ProgramState& state);
  int SendBlock(ProgramState& state, const ImageRecord& record);
  int SendTextRecord(ProgramState& state, const ImageRecord& record);
  void VerifyTextDevice(ProgramState& state);
  void FinishProgramming(ProgramState& state);
  void ShowProgrammingError(ProgramState& state);

  void Dispatch(const Message& msg);
  BOOL IsDialogMessage(const Message& msg);
  void OnCommand(int nId);
  void EndDialog(int nResult);
  void EnableButton(int nId, BOOL bEnable);

  IUpdateView& m_view;
  IMessageLoop& m_loop;
  CDlgLinkWindow m_linkWindow{*this};
  const FirmwareImage& m_image;
  BOOL m_bEndModal = FALSE;
  BOOL m_bClosing = FALSE;  // the window is on its way out: no new work starts
  int m_nModalResult = IDCANCEL;
  BOOL m_bQuit = FALSE;  // a quit request was seen by a nested pump
  BOOL m_bNextEnabled = FALSE;
  BOOL m_bExitEnabled = TRUE;
  UpdateOutcome m_nOutcome = UpdateOutcome::None;
};

template <class Condition>
void CUpdateDlg::WaitWhile(BOOL bDialog, Condition stillWaiting) {
  while (stillWaiting() && !m_bQuit) {
    PumpMessages(bDialog);
    if (!stillWaiting() || m_bQuit) return;
    m_loop.WaitMessage();
  }
}
