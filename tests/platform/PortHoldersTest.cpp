// A port that another process has open is busy, whether or not that process
// locked it; our own descriptors are no holders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "PortHolder.h"
#include "PseudoTerminal.h"
#include "netport/PortDevice.h"
#include "platform/serial/SerialDevice.h"
#include "platform/system/SystemNames.h"

namespace {

class PortHoldersTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(m_pts.empty()); }

  CPseudoTerminal m_port;
  const std::string& m_pts = m_port.Path();
  CPortHolder holder;
};

TEST_F(PortHoldersTest, APortThatAnotherProcessHasOpenIsBusyWithItsHolderNamed) {
  // A program may give itself any name, escape sequences included.
  ASSERT_TRUE(holder.Start(m_pts, [] { prctl(PR_SET_NAME, "term\x1b[2Jprog", 0, 0, 0); }));
  const auto device = CreatePortDevice();
  const SerialStatus status = device->Open(m_pts);
  EXPECT_EQ(status.nError, SerialError::Busy);
  EXPECT_EQ(status.nHolderPid, holder.Pid());
  EXPECT_EQ(ProcessName(holder.Pid()), "term\\x1b[2Jprog");
  EXPECT_FALSE(device->IsOpen());

  // Once the holder has let go, the port opens.
  holder.Release();
  EXPECT_TRUE(device->Open(m_pts).Ok());
}

TEST_F(PortHoldersTest, OurOwnSecondDescriptorIsNoHolder) {
  const int own = open(m_pts.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(own, 0);
  const auto device = CreatePortDevice();
  EXPECT_TRUE(device->Open(m_pts).Ok());
  device->Close();
  close(own);
}

}  // namespace
