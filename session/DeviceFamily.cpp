// The two device families' descriptions.
#include "session/DeviceFamily.h"

#include "protocol/Packets.h"

namespace {

int SendTextPoll(CUpdateDlg& dlg) { return dlg.SendText("L", TRUE); }

int SendHello(CUpdateDlg& dlg) { return dlg.SendBinary(dlg.m_bJsp ? dlg.m_pktHelloJsp : PKT_HELLO, BF_REQUEST); }

}  // namespace

const DeviceFamily TEXT_FAMILY = {
    .nTimeoutTicks = 32,
    .nSlowTimeoutTicks = 100,
    .bTimeoutScales = true,
    .nResendTicks = 6,
    .nKeepAliveTicks = 10,
    .pfnSendPoll = SendTextPoll,
    .bAddressed = true,
    .bAnswersEcho = false,
    .bLearnsClass = false,
    .wake = WakeVariant::Brenzel,
};

// One kind of device, and a time-out the -TO factor leaves alone.
const DeviceFamily BINARY_FAMILY = {
    .nTimeoutTicks = 48,
    .nSlowTimeoutTicks = 48,
    .bTimeoutScales = false,
    .nResendTicks = 4,
    .nKeepAliveTicks = 2,
    .pfnSendPoll = SendHello,
    .bAddressed = false,
    .bAnswersEcho = true,
    .bLearnsClass = true,
    .wake = WakeVariant::Lumatra,
};

const DeviceFamily& CUpdateDlg::Family() const { return m_bBinary ? BINARY_FAMILY : TEXT_FAMILY; }
