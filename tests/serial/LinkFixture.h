// A link over a pseudo-terminal mapped as COM3, its owner's message loop
// and a box that records what the link reports. The link's system device is
// counted (CCountingDevice).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BytePattern.h"
#include "ComFolder.h"
#include "CountingDevice.h"
#include "PseudoTerminal.h"
#include "netport/PortDevice.h"
#include "platform/loop/PollMessageLoop.h"
#include "serial/SerialLink.h"
#include "serial/SerialMessages.h"

class CRecordingBox final : public ILinkErrorBox {
 public:
  void Show(const std::string& text) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_texts.push_back(text);
    m_shown.notify_all();
  }
  void Release() override {}
  void Rearm() override {}

  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_texts;
  }
  bool WaitForBoxes(std::size_t n, int nTimeoutMs = 5000) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_shown.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), [&] { return m_texts.size() >= n; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_shown;
  std::vector<std::string> m_texts;
};

class LinkTest : public ::testing::Test {
 protected:
  static constexpr UINT IDT_WAKE = 1;
  static constexpr int PORT = 3;

  LinkTest() {
    m_com.MapPort(PORT, m_pty.Path());
    m_pty.Terminal();  // the test's own descriptor, opened before the link's
    m_link.SetErrorBox(&m_box);
    m_loop.SetTimer(IDT_WAKE, 20);  // bounds every wait of the test's pump
  }

  BOOL OpenPort(int nBaud = 57600, char cParity = 'N', int nStopBits = 2, std::uint32_t dwMask = EV_RXCHAR) {
    return m_link.Open(&m_loop, PORT, nBaud, cParity, 8, nStopBits, FLOW_NONE, dwMask);
  }
  void Start() {
    ASSERT_TRUE(OpenPort());
    ASSERT_TRUE(m_link.StartThreads(THREAD_WRITER | THREAD_READER));
  }

  // Started, and past the threads' purge of the line at their start.
  void StartSettled() {
    Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  // Runs the owner's messages until WM_SERIAL_RX has announced nCount bytes
  // or the time is up; takes the bytes with ReadByte unless bRead is false.
  // Returns the bytes taken.
  std::vector<std::uint8_t> Pump(std::size_t nCount, bool bRead = true, int nTimeoutMs = 5000) {
    std::vector<std::uint8_t> taken;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (m_nAnnounced < nCount && std::chrono::steady_clock::now() < end) {
      m_loop.WaitMessage();
      Message msg;
      while (m_loop.PeekMessage(msg)) {
        if (msg.nMsg != WM_SERIAL_RX) continue;
        ++m_nRxMessages;
        EXPECT_EQ(msg.lParam, PORT);
        m_nAnnounced += msg.wParam;
        std::uint8_t byte = 0;
        while (bRead && m_link.ReadByte(byte)) taken.push_back(byte);
      }
    }
    return taken;
  }
  // The port device over the system's serial device, counted.
  static std::unique_ptr<ISerialDevice> CountedPortDevice(CCountingDevice*& pCounted) {
    auto pDevice = std::make_unique<CCountingDevice>(CreateSystemSerialDevice());
    pCounted = pDevice.get();
    return CreatePortDevice(std::move(pDevice));
  }
  std::vector<std::uint8_t> ReadAll() {
    std::vector<std::uint8_t> taken;
    std::uint8_t byte = 0;
    while (m_link.ReadByte(byte)) taken.push_back(byte);
    return taken;
  }

  CPseudoTerminal m_pty;
  CComFolder m_com;
  CPollMessageLoop m_loop;
  CRecordingBox m_box;
  CCountingDevice* m_pDevice = nullptr;  // owned by m_link
  CSerialLink m_link{CountedPortDevice(m_pDevice)};
  std::size_t m_nAnnounced = 0;
  int m_nRxMessages = 0;
};
