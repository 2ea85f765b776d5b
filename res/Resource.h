// Resource numbers: dialogs, controls, icon and string ids.
#pragma once

#include "platform/system/Types.h"

inline constexpr UINT IDD_UPDATE_DIALOG = 102;
inline constexpr UINT IDD_PORT_DIALOG = 142;
inline constexpr UINT IDR_MAINFRAME = 128;  // the window icon
inline constexpr int IDC_STATUS = 1002;
inline constexpr int IDC_PORT_COMBO = 1016;

inline constexpr UINT IDS_PORT_DEFAULT_NAME = 44000;
inline constexpr UINT IDS_SELECT_PORT = 44001;
inline constexpr UINT IDS_PORT_IN_USE = 44002;
inline constexpr UINT IDS_NO_RESOURCES = 44003;
inline constexpr UINT IDS_INIT_PORT = 44004;
inline constexpr UINT IDS_CONNECT_DEVICE = 44005;
inline constexpr UINT IDS_ERR_NAK = 44006;
inline constexpr UINT IDS_ERR_NO_CONNECTION = 44007;
inline constexpr UINT IDS_ERR_NO_ANSWER = 44008;
inline constexpr UINT IDS_ERR_PROGRAMMING = 44009;
inline constexpr UINT IDS_ERR_CRC = 44010;
inline constexpr UINT IDS_CONNECTING = 44011;
inline constexpr UINT IDS_CONNECTED = 44012;
inline constexpr UINT IDS_ABORTED = 44014;
inline constexpr UINT IDS_NO_CONNECTION = 44015;
inline constexpr UINT IDS_GREETING = 44016;
inline constexpr UINT IDS_BAD_ADDRESS = 44017;
inline constexpr UINT IDS_PROGRESS = 44018;
inline constexpr UINT IDS_SUCCESS = 44019;
inline constexpr UINT IDS_CHECKSUM = 44020;
inline constexpr UINT IDS_CONNECTING_WAKE = 44021;
inline constexpr UINT IDS_PROG_ABORTED = 44022;
inline constexpr UINT IDS_ERR_VERSION = 44023;
inline constexpr UINT IDS_CHECKSUM_UNCONFIRMED = 44024;
// Texts of this program's own beyond the original table.
inline constexpr UINT IDS_PORT_MOVED = 44101;
inline constexpr UINT IDS_ADVICE_ACCESS = 44102;
inline constexpr UINT IDS_ADVICE_BUSY = 44103;
inline constexpr UINT IDS_ADVICE_BUSY_BY = 44104;
inline constexpr UINT IDS_ADVICE_HUNG_UP = 44105;
inline constexpr UINT IDS_PORT_CONSOLE = 44106;
inline constexpr UINT IDS_ADVICE_UNREACHABLE = 44107;
inline constexpr UINT IDS_NET_PORT_NOT_OPENED = 44108;
inline constexpr UINT IDS_RANGE_NO_RANGE = 44110;
inline constexpr UINT IDS_RANGE_UNKNOWN_CLASS = 44111;
inline constexpr UINT IDS_ADVICE_NET_LOST = 44130;
inline constexpr UINT IDS_LINE_LOST = 44131;
inline constexpr UINT IDS_NET_SPEED_FIXED = 44140;
// The console's and the command line's own texts.
inline constexpr UINT IDS_NOT_UPDATED = 44150;
inline constexpr UINT IDS_COM_ONE_DIGIT = 44151;
inline constexpr UINT IDS_COM_IS_CONSOLE = 44152;
inline constexpr UINT IDS_ADVICE_ACCESS_GROUP = 44160;
inline constexpr UINT IDS_ADVICE_ACCESS_OWNER = 44161;
inline constexpr UINT IDS_ADVICE_ABSENT = 44162;
inline constexpr UINT IDS_PORT_NO_ACCESS = 44163;
inline constexpr UINT IDS_PORT_ABSENT = 44164;
inline constexpr UINT IDS_PORT_NOT_OPENED = 44165;
inline constexpr UINT AFX_IDS_APP_TITLE = 57344;
