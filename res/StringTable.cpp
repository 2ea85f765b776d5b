#include "res/StringTable.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <iterator>

#include "res/Resource.h"

namespace {

struct Entry {
  UINT nId;
  const char* text;
};

// Kept in ascending order of id for the look-up.
constexpr Entry STRINGS[] = {
    {IDS_PORT_DEFAULT_NAME, "Communication Port (COM%d)"},
    {IDS_SELECT_PORT, "You have to select a Communication Port !"},
    {IDS_PORT_IN_USE, "The selected COM Port is in use by another program !"},
    {IDS_NO_RESOURCES, "There are not enough resources !"},
    {IDS_INIT_PORT, "\r\n\r\nInitializing COM Port %d..."},
    {IDS_CONNECT_DEVICE,
     "\r\nPlease connect the kelvora device\r\nthat you want to update, to the \r\nselected COM port %d."},
    {IDS_ERR_NAK, "Programming Error (NAK) !"},
    {IDS_ERR_NO_CONNECTION, "Programming Error (no connection) !"},
    {IDS_ERR_NO_ANSWER, "Programming Error (no answer) !"},
    {IDS_ERR_PROGRAMMING, "Programming Error !"},
    {IDS_ERR_CRC, "Programming Error (CRC) !"},
    {IDS_CONNECTING, "\r\nPlease switch the device on now !\r\n\r\nConnecting (%s)... %d"},
    {IDS_CONNECTED, "\r\n\r\nConnected with device..."},
    {IDS_ABORTED, "\r\nCommunication aborted.\r\n\r\nPress 'Next' to contiue or 'Exit'  to quit."},
    {IDS_NO_CONNECTION, "\r\nNo connection.\r\n\r\nPress 'Next' to contiue or 'Exit'  to quit."},
    {IDS_GREETING, "\r\nkelvora electronic\r\n\r\nUpdate device firmware"},
    {IDS_BAD_ADDRESS, "\r\nInvalid address configuration, please contact\r\n\r\nkelvora electronic."},
    {IDS_PROGRESS, "\r\n%d Bytes to program\r\n\r\nprogramming  ... %d %%"},
    {IDS_SUCCESS, "\r\n\r\nUpdate was succesful."},
    {IDS_CHECKSUM, "\r\n\r\nCalculating checksum..."},
    {IDS_CONNECTING_WAKE, "\r\nPlease switch the device on now !\r\n\r\nConnecting... %d %c"},
    {IDS_PROG_ABORTED, "Programming aborted !"},
    {IDS_ERR_VERSION, "Programming Error (possibly version problem) !"},
    {IDS_CHECKSUM_UNCONFIRMED, "\r\nThe device did not confirm the checksum."},
    {IDS_PORT_MOVED, "COM%d is now a different device; choose the port again"},
    {IDS_ADVICE_ACCESS, "Ask for access to serial devices (membership of the dialout group), then log in again."},
    {IDS_ADVICE_BUSY, "The port is in use by another program."},
    {IDS_ADVICE_BUSY_BY, "The port is in use by another program: %s (process ID %d)."},
    {IDS_ADVICE_HUNG_UP, "The device is no longer connected; check the cable and the adapter."},
    {IDS_PORT_CONSOLE,
     "COM%d is the system console: kernel messages or a login may use it, and the update would disturb them.\r\n\r\n"
     "Open it anyway?"},
    {IDS_ADVICE_UNREACHABLE,
     "The network port's server cannot be reached: check its address, that it is switched on and connected, and "
     "that no other program uses its port, then retry."},
    {IDS_NET_PORT_NOT_OPENED, "The selected network port could not be opened !"},
    {IDS_RANGE_NO_RANGE,
     "\r\nThe device reports the reserved range %04X to %04X:\r\nits low address lies above its high address."
     "\r\n\r\nInvalid address configuration, please contact\r\n\r\nkelvora electronic."},
    {IDS_RANGE_UNKNOWN_CLASS,
     "\r\nThe device's class %02X %02X is not known,\r\nso its reserved range is not known."
     "\r\n\r\nInvalid address configuration, please contact\r\n\r\nkelvora electronic."},
    {IDS_ADVICE_NET_LOST,
     "The connection to the network port's server is gone: check that the server is switched on and that the network "
     "reaches it, then press Next."},
    {IDS_LINE_LOST, "The line to the device was lost (the device or its server went away)."},
    {IDS_NET_SPEED_FIXED,
     "COM%d (%s) cannot change the speed of the server's line: the update runs at the speed the server's port is "
     "set to, without switching to a higher one."},
    {IDS_NOT_UPDATED,
     "The device was not updated: programming was aborted and its flash is only partly written. Update it again "
     "before it is used."},
    {IDS_COM_ONE_DIGIT,
     "-%s opens COM%d: only the first digit of -comN is read. Choose a port above COM9 in the port chooser "
     "(leave -comN out)."},
    {IDS_COM_IS_CONSOLE,
     "COM%d (%s) is the system console: kernel messages or a login may use it, and the update may disturb them."},
    {IDS_ADVICE_ACCESS_GROUP,
     "Only members of the group %s may use this port: an administrator adds you with \"sudo usermod -aG %s %s\", "
     "then log in again."},
    {IDS_ADVICE_ACCESS_OWNER, "Only the owner of the device may use this port: ask an administrator for access."},
    {IDS_ADVICE_ABSENT,
     "No device is connected as this port: check that the adapter is plugged in and, for an entry of the ports "
     "folder, where its link leads; then retry."},
    {IDS_PORT_NO_ACCESS, "The selected COM Port may not be used by this user !"},
    {IDS_PORT_ABSENT, "The selected COM Port does not exist !"},
    {IDS_PORT_NOT_OPENED, "The selected COM Port could not be opened !"},
    {AFX_IDS_APP_TITLE, "Update"},
};

static_assert(std::is_sorted(std::begin(STRINGS), std::end(STRINGS),
                             [](const Entry& a, const Entry& b) { return a.nId < b.nId; }));

}  // namespace

const char* LoadString(UINT nId) {
  const auto* it =
      std::lower_bound(std::begin(STRINGS), std::end(STRINGS), nId, [](const Entry& e, UINT id) { return e.nId < id; });
  return it != std::end(STRINGS) && it->nId == nId ? it->text : "";
}

std::string FormatString(UINT nId, ...) {
  std::array<char, 512> buffer{};
  va_list args;
  va_start(args, nId);
  // The formats are our own string table entries, never outside input.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::vsnprintf(buffer.data(), buffer.size(), LoadString(nId), args);
#pragma GCC diagnostic pop
  va_end(args);
  return buffer.data();
}
