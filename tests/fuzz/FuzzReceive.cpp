// Received bytes of either family through the window's dispatcher and parser
// steps, in any pieces, then the reply-field readers over what was kept.
#include <cstddef>
#include <cstdint>

#include "ports/PortTable.h"
#include "protocol/ReplyFields.h"
#include "session/UpdateDlg.h"
#include "support/FakeLink.h"
#include "support/ScriptedView.h"
#include "tests/support/VirtualMessageLoop.h"

namespace {

const std::uint16_t RECORD[1 + TEXT_RECORD_DATA] = {};
const FirmwareImage IMAGE{"FUZZ", IMAGE_KIND_TEXT, 0, 1, RECORD};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  CVirtualMessageLoop loop;
  CScriptedView view;
  CFakeLink link;
  link.bOpen = TRUE;
  CUpdateDlg dlg(view, loop, link, IMAGE);
  // First byte: family, variants and phase; second: the largest piece.
  dlg.m_bBinary = data[0] & 1;
  dlg.m_bBrenzel = (data[0] >> 1) & 1;
  dlg.m_bLumatra = (data[0] >> 2) & 1;
  dlg.m_nPhase = (data[0] >> 3) & 3;
  if (data[0] & 0x20) dlg.m_strAddr1 = std::string(1, ADDR_WILDCARD);
  const std::size_t nPiece = 1 + data[1] % 64;
  dlg.m_nPortIndex = 0;
  const LPARAM nPort = g_portTable[0].nPort;
  for (std::size_t at = 2; at < size; at += nPiece) {
    for (std::size_t i = at; i < size && i < at + nPiece; ++i) link.rx.push_back(data[i]);
    dlg.OnSerialRx(0, nPort);
    dlg.m_nRxTicks += data[at] >> 6;  // time passes between pieces
    unsigned value = 0;
    ReplyCode(dlg.m_strReply);
    ReadHexField(dlg.m_strReply, 2, 4, value);
    ReadHexField(dlg.m_strReply, 2, 8, value);
    if (dlg.m_binReply.nLength < 0 || dlg.m_binReply.nLength > RX_MAX_BYTES) __builtin_trap();
  }
  return 0;
}
