#include "trace/TraceLink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeLink.h"

namespace {

class TraceLinkTest : public ::testing::Test {
 protected:
  std::vector<std::string> lines;
  std::int64_t nNowMs = 5000;
  CFakeLink inner;
  CTraceLink link{inner, [this](std::string_view line) { lines.emplace_back(line); }, [this] { return nNowMs; }};

  void Receive(std::vector<std::uint8_t> bytes) {
    inner.rx.insert(inner.rx.end(), bytes.begin(), bytes.end());
    std::uint8_t byte = 0;
    while (link.ReadByte(byte)) {
    }
  }
};

TEST_F(TraceLinkTest, EveryCallPassesThroughAndIsTraced) {
  EXPECT_TRUE(link.Open(nullptr, 3, 9600, 'N', 8, 2, FLOW_NONE, EV_RXCHAR));
  nNowMs += 1250;
  link.SetRts(FALSE);
  const std::uint8_t request[] = {0x02, 0x41, 0x41, 0x4C, 0xCC, 0x03};
  EXPECT_EQ(link.Write(request, 6), 6);
  nNowMs += 7;
  Receive({0x01, 'A', 'A', '0', '0', '0', '6', 0x86, 0x03});
  link.Purge();
  link.Close();
  EXPECT_EQ(inner.opens.size(), 1u);
  EXPECT_EQ(inner.rts, std::vector<BOOL>{FALSE});
  EXPECT_EQ(inner.writes.size(), 1u);
  EXPECT_EQ(inner.nCloses, 1);
  const std::vector<std::string> expected = {
      "     0.000 --  open COM3 9600 bit/s 8N2: open\n",
      "     1.250 --  RTS off\n",
      "     1.250 TX  02 41 41 4C CC 03  text request \"AAL\", check byte CC good\n",
      "     1.257 RX  01 41 41 30 30 30 36 86 03  text reply to \"AA\" \"0006\", check byte 86 good\n",
      "     1.257 --  purge\n",
      "     1.257 --  close\n",
  };
  EXPECT_EQ(lines, expected);
}

// Received bytes are split where a frame ends or a new one starts, so that
// each line holds one frame; stray bytes before a frame get their own line.
TEST_F(TraceLinkTest, ReceivedBytesGoOneFramePerLine) {
  // The binary reply carries a 01 in its payload: no new frame starts there.
  inner.rx = {0x15, 0x01, 'A', 'A', 0x80, 0x03, 0xFB, 0x01, 0x02, 0x58, 0x9F, 0xFE, 0x06};
  std::uint8_t byte = 0;
  int nRead = 0;
  while (link.ReadByte(byte)) ++nRead;
  EXPECT_EQ(nRead, 13);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("RX  15  "), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("RX  01 41 41 80 03  text reply"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("binary reply, 2 bytes"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("RX  06  ACK"), std::string::npos) << lines[3];
}

// The session closes the link again on its way out, and after a failed open:
// each call reaches the link, but the trace says "close" once per open.
TEST_F(TraceLinkTest, CloseIsTracedOncePerOpen) {
  ASSERT_TRUE(link.Open(nullptr, 3, 9600, 'N', 8, 2, FLOW_NONE, EV_RXCHAR));
  link.Close();
  link.Close();
  inner.bOpenSucceeds = FALSE;
  EXPECT_FALSE(link.Open(nullptr, 3, 9600, 'N', 8, 2, FLOW_NONE, EV_RXCHAR));
  link.Close();
  EXPECT_EQ(inner.nCloses, 3);
  const std::vector<std::string> expected = {
      "     0.000 --  open COM3 9600 bit/s 8N2: open\n",
      "     0.000 --  close\n",
      "     0.000 --  open COM3 9600 bit/s 8N2: FAILED\n",
  };
  EXPECT_EQ(lines, expected);
}

// A lost line is traced once, with its reason, when the session next uses
// the link; a new open may lose its line again.
TEST_F(TraceLinkTest, ALostLineIsTracedOnceWithItsReason) {
  ASSERT_TRUE(link.Open(nullptr, 3, 9600, 'N', 8, 2, FLOW_NONE, EV_RXCHAR));
  nNowMs += 2500;
  inner.Lose("Connection reset by peer");
  EXPECT_TRUE(link.LineLost());
  EXPECT_FALSE(link.IsOpen());
  Receive({});
  Receive({});
  link.Close();
  ASSERT_TRUE(link.Open(nullptr, 3, 9600, 'N', 8, 2, FLOW_NONE, EV_RXCHAR));
  EXPECT_FALSE(link.LineLost());
  inner.Lose("Input/output error");
  link.StopThreads();
  const std::vector<std::string> expected = {
      "     0.000 --  open COM3 9600 bit/s 8N2: open\n",
      "     2.500 --  line lost: Connection reset by peer\n",
      "     2.500 --  close\n",
      "     2.500 --  open COM3 9600 bit/s 8N2: open\n",
      "     2.500 --  line lost: Input/output error\n",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(TraceLinkTest, AFailedOpenIsTracedAndReported) {
  inner.bOpenSucceeds = FALSE;
  inner.nOpenFailure = SerialError::Unreachable;
  EXPECT_FALSE(link.Open(nullptr, 7, 9600, 'E', 8, 1, FLOW_NONE, EV_RXCHAR));
  EXPECT_EQ(lines, std::vector<std::string>{"     0.000 --  open COM7 9600 bit/s 8E1: FAILED\n"});
  EXPECT_EQ(link.OpenFailure(), SerialError::Unreachable);
}

// A traced link behaves as the link itself: the session's window reaches
// it, and a paced line keeps the early-answer rule on.
TEST_F(TraceLinkTest, TracingChangesNothingOfHowTheLinkBehaves) {
  struct NoWindow : ILinkWindow {
    void PumpMessages(BOOL) override {}
    void WaitPumping(BOOL, int) override {}
    void SetWaitCursor(bool) override {}
  } window;
  link.SetWindow(&window);
  EXPECT_EQ(inner.pWindow, &window);
  for (const BOOL bPaced : {FALSE, TRUE}) {
    inner.bPaced = bPaced;
    EXPECT_EQ(link.IsLinePaced(), bPaced);
  }
  link.SetWindow(nullptr);
  EXPECT_EQ(inner.pWindow, nullptr);
}

}  // namespace
