// Requests on the wire as the window sends them.
#include "LineFixture.h"

namespace {

class SendTest : public LineFixture {};

TEST_F(SendTest, TextFramesCarryTheWindowsAddress) {
  dlg.m_strAddr1 = "B";
  dlg.m_strAddr2 = std::string(1, ADDR_WILDCARD);
  EXPECT_EQ(dlg.SendText("L", TRUE), 0);
  EXPECT_EQ(dlg.SendText("!BB", FALSE), 0);
  EXPECT_EQ(link.writes, (std::vector<Bytes>{TextFrameOf(STX, "L", "B\x7F"), TextFrameOf(STX, "!BB", nullptr)}));
}

TEST_F(SendTest, BinaryFramesAndTheDspAvrPatch) {
  struct Case {
    BOOL bDspAvr;
    const char* addr2;
    std::uint8_t byte3;
  };
  const Case cases[] = {{FALSE, "B", 0x2E}, {TRUE, "B", 0x42}, {TRUE, "?", 0x2E}};
  for (const Case& c : cases) {
    link.writes.clear();
    dlg.m_bDspAvr = c.bDspAvr;
    dlg.m_strAddr2 = c.addr2;
    BinaryPacket packet = PKT_BLOCK;
    EXPECT_EQ(dlg.SendBinary(packet, BF_REQUEST), 0);
    EXPECT_EQ(packet.data[3], 0x2E);  // the caller's packet is never changed
    packet.data[3] = c.byte3;
    EXPECT_EQ(link.writes,
              std::vector<Bytes>{BinaryFrameOf(BF_REQUEST, Bytes(packet.data.begin(), packet.data.begin() + 5))});
  }
}

TEST_F(SendTest, ClosedLinkSendsNothingAndKeepsTheReply) {
  link.bOpen = FALSE;
  dlg.m_binReply.nLength = 6;
  EXPECT_EQ(dlg.SendText("L", TRUE), 1);
  EXPECT_EQ(dlg.SendBinary(PKT_HELLO, BF_REQUEST), 1);
  EXPECT_TRUE(link.writes.empty());
  EXPECT_EQ(dlg.m_binReply.nLength, 6);
}

TEST_F(SendTest, ASendNestedInWriteDoesNotOverwriteTheFrameBeingQueued) {
  // A tick handled while Write waits for room sends a frame of its own.
  for (bool bBinary : {false, true}) {
    link.writes.clear();
    link.duringWrite = [&] { bBinary ? dlg.SendBinary(PKT_INFO, BF_REQUEST) : dlg.SendText("v", TRUE); };
    bBinary ? dlg.SendBinary(PKT_HELLO, BF_REQUEST) : dlg.SendText("L", TRUE);
    ASSERT_EQ(link.writes.size(), 2u);
    EXPECT_EQ(link.writes[1],
              bBinary ? BinaryFrameOf(BF_REQUEST, {0x24, 0x11, 0x3F, 0x3F, 0x07}) : TextFrameOf(STX, "L"));
  }
}

}  // namespace
