// The Windows platform files against the system (Wine's, in the test run):
// the registry view over keys that wine-registry.sh wrote, port discovery
// over it, and the serial device's reading of the system's error numbers.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/registry/Win32Registry.h"
#include "platform/serial/SerialDevice.h"
#include "ports/PortTable.h"
#include "ports/machine/Win32NetPorts.h"

#include "netport/PortDevice.h"
#include "platform/system/SystemError.h"
#include "platform/system/Win32.h"

namespace {

constexpr const char* TEST_KEY = "SOFTWARE\\KelvoraTest";
constexpr const char* INSTANCE = "SYSTEM\\CurrentControlSet\\Enum\\KVTEST\\VID_1234&PID_5678\\7";

class Win32RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IRegistryView::Key key = 0;
    if (m_registry.OpenKey(IRegistryView::ROOT, TEST_KEY, key) != RegResult::Ok) {
      GTEST_SKIP() << "the test keys are missing: run this through tests/windows/wine-registry.sh";
    }
    m_registry.CloseKey(key);
  }

  CWin32Registry m_registry;
};

TEST_F(Win32RegistryTest, ReadsStringsAndRefusesOtherTypes) {
  IRegistryView::Key key = 0;
  ASSERT_EQ(m_registry.OpenKey(IRegistryView::ROOT, TEST_KEY, key), RegResult::Ok);
  std::string value;
  EXPECT_EQ(m_registry.QueryString(key, "Text", value), RegResult::Ok);
  EXPECT_EQ(value, "Serial port \\\\.\\COM7");
  EXPECT_EQ(m_registry.QueryString(key, "TEXT", value), RegResult::Ok) << "names ignore letter case";
  EXPECT_EQ(m_registry.QueryString(key, "Empty", value), RegResult::Ok);
  EXPECT_EQ(value, "");
  EXPECT_EQ(m_registry.QueryString(key, "Number", value), RegResult::WrongType);
  EXPECT_EQ(m_registry.QueryString(key, "Missing", value), RegResult::NotFound);
  m_registry.CloseKey(key);
}

TEST_F(Win32RegistryTest, EnumeratesValuesAndKeysToTheEnd) {
  IRegistryView::Key key = 0;
  ASSERT_EQ(m_registry.OpenKey(IRegistryView::ROOT, TEST_KEY, key), RegResult::Ok);
  std::string name;
  int nValues = 0;
  while (m_registry.EnumValue(key, nValues, name) == RegResult::Ok) ++nValues;
  EXPECT_EQ(nValues, 3);
  EXPECT_EQ(m_registry.EnumValue(key, nValues, name), RegResult::NoMoreItems);
  ASSERT_EQ(m_registry.EnumKey(key, 0, name), RegResult::Ok);
  EXPECT_EQ(name, "Child");
  EXPECT_EQ(m_registry.EnumKey(key, 1, name), RegResult::NoMoreItems);

  IRegistryView::Key child = 0;
  EXPECT_EQ(m_registry.OpenKey(key, "Child", child), RegResult::Ok) << "a key opens below an open key";
  EXPECT_EQ(m_registry.OpenKey(key, "Nobody", child), RegResult::NotFound);
  m_registry.CloseKey(key);
  EXPECT_EQ(m_registry.EnumValue(key, 0, name), RegResult::Error) << "a closed key reads nothing";
}

TEST_F(Win32RegistryTest, DiscoveryNamesThePresentDeviceOfTheMap) {
  PortTable table{};
  InitPortTable(table);
  ASSERT_TRUE(DiscoverPorts(table, m_registry));
  const PortEntry* pFound = nullptr;
  for (const PortEntry& row : table) {
    if (row.nPort == 7) pFound = &row;
  }
  ASSERT_NE(pFound, nullptr) << "COM7 of the serial device map";
  EXPECT_STREQ(pFound->szName, "Kelvora Test Adapter (COM7)");
  for (std::size_t i = 1; i < table.size() && table[i].nPort != 0; ++i) {
    EXPECT_LT(table[i - 1].nPort, table[i].nPort + 1) << "rows sorted by port number";
  }
}

TEST(Win32SerialErrors, EachSystemErrorTakesItsPath) {
  const struct {
    DWORD dwError;
    SerialError nError;
  } cases[] = {
      {ERROR_SUCCESS, SerialError::None},
      {ERROR_FILE_NOT_FOUND, SerialError::NotFound},
      {ERROR_ACCESS_DENIED, SerialError::Busy},  // a port that another program holds
      {ERROR_SHARING_VIOLATION, SerialError::Busy},
      {ERROR_IO_PENDING, SerialError::WouldBlock},
      {ERROR_DEVICE_NOT_CONNECTED, SerialError::HungUp},
      {ERROR_GEN_FAILURE, SerialError::HungUp},
      {ERROR_NOT_READY, SerialError::HungUp},
      {ERROR_INVALID_PARAMETER, SerialError::Unsupported},
      {ERROR_NOT_ENOUGH_MEMORY, SerialError::Failed},
  };
  for (const auto& c : cases) {
    const SerialStatus status = StatusFromSystemError(static_cast<int>(c.dwError));
    EXPECT_EQ(status.nError, c.nError) << c.dwError;
    EXPECT_EQ(status.nSystemCode, static_cast<int>(c.dwError));
  }
  EXPECT_EQ(HungUpStatus().nError, SerialError::HungUp);
  EXPECT_EQ(BadSettingStatus().nError, SerialError::Unsupported);
}

TEST(Win32SerialErrors, TheSystemsTextComesWithoutItsLineBreak) {
  const std::string text = SystemErrorText(ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.back(), '\r');
  EXPECT_LE(SystemErrorText(ERROR_FILE_NOT_FOUND, 5).size(), 5u);
}

TEST(Win32NetPorts, TheFilesAddressLinesAreRowsAndAMissingFileGivesNone) {
  char szTemp[MAX_PATH] = {};
  ASSERT_NE(GetTempPathA(MAX_PATH, szTemp), 0u);
  const std::string path = std::string(szTemp) + "kelvora-net-ports-test";
  {
    std::ofstream file(path, std::ios::binary);
    file << "COM3 usb:0403:6001:sn=A:if=00\r\nCOM12 rfc2217://10.1.2.3:4001\r\n";
  }
  const std::vector<SerialPortInfo> rows = ReadWin32NetPorts(path);
  DeleteFileA(path.c_str());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].nPort, 12);
  EXPECT_EQ(rows[0].path, "rfc2217://10.1.2.3:4001");
  EXPECT_EQ(rows[0].friendlyName, "Network port (rfc2217://10.1.2.3:4001)");
  EXPECT_TRUE(ReadWin32NetPorts(path).empty());
}

TEST(Win32SerialErrors, NetworkErrorsTakeTheirPaths) {
  const struct {
    int nError;
    SerialError error;
  } cases[] = {
      {WSAECONNREFUSED, SerialError::Unreachable},   {WSAETIMEDOUT, SerialError::Unreachable},
      {WSAHOST_NOT_FOUND, SerialError::Unreachable}, {WSAECONNRESET, SerialError::HungUp},
      {WSAECONNABORTED, SerialError::HungUp},        {WSAEWOULDBLOCK, SerialError::WouldBlock},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusFromSystemError(c.nError).nError, c.error) << c.nError;
    EXPECT_FALSE(SystemErrorText(c.nError).empty()) << c.nError;
  }
}

TEST(Win32SerialDevice, AMissingPortIsNotFound) {
  std::unique_ptr<ISerialDevice> pDevice = CreatePortDevice();
  const SerialStatus status = pDevice->Open("\\\\.\\COM250");
  EXPECT_FALSE(status.Ok());
  EXPECT_FALSE(pDevice->IsOpen());
}

}  // namespace
