// The Windows serial device and the link over it, against a stand-in for
// the system's comm calls: a driver that signals a wait's event while the
// wait is still pending, one that never ends a wait, and an adapter pulled
// out while the link runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "serial/SerialLink.h"

#include "platform/serial/Win32Comm.h"
#include "platform/system/SystemError.h"

namespace {

using namespace std::chrono_literals;

const HANDLE FAKE_PORT = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(0x4242));

class CFakeComm final : public IWin32Comm {
 public:
  // How the fake driver treats pending operations.
  bool bStuck = false;       // never ends one, whatever is asked
  bool bWritesPend = false;  // writes stay pending (until a cancel, unless stuck)
  DWORD dwWaitFailure = 0;   // the next comm-event wait fails at once with this
  DWORD dwPulled = 0;        // the adapter is gone: every call fails with this

  HANDLE OpenPort(const char*) override { return FAKE_PORT; }
  BOOL ClosePort(HANDLE) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_bClosed = true;
    return TRUE;
  }
  BOOL SetupComm(HANDLE, DWORD, DWORD) override { return TRUE; }
  BOOL SetCommTimeouts(HANDLE, COMMTIMEOUTS*) override { return TRUE; }
  BOOL SetCommMask(HANDLE, DWORD) override {
    // A new mask ends a pending comm-event wait.
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_pWait != nullptr) End(m_pWait, 0, 0);
    m_pWait = nullptr;
    return TRUE;
  }
  BOOL GetCommState(HANDLE, DCB* pDcb) override {
    pDcb->BaudRate = 9600;
    pDcb->ByteSize = 8;
    return TRUE;
  }
  BOOL SetCommState(HANDLE, DCB*) override { return TRUE; }
  BOOL PurgeComm(HANDLE, DWORD) override { return TRUE; }
  BOOL EscapeCommFunction(HANDLE, DWORD) override { return TRUE; }
  BOOL ClearCommError(HANDLE, DWORD* pErrors, COMSTAT* pStat) override {
    std::lock_guard<std::mutex> lock(m_lock);
    if (dwPulled != 0) return Fail(dwPulled);
    *pErrors = 0;
    if (pStat != nullptr) pStat->cbInQue = static_cast<DWORD>(m_received.size());
    return TRUE;
  }
  BOOL WriteFile(HANDLE, const void* pData, DWORD n, OVERLAPPED* pOv) override {
    std::lock_guard<std::mutex> lock(m_lock);
    if (dwPulled != 0) return Fail(dwPulled);
    const auto* p = static_cast<const std::uint8_t*>(pData);
    m_sent.insert(m_sent.end(), p, p + n);
    m_ops[pOv] = {!bWritesPend, n, 0};
    m_writes[pOv] = n;
    if (!bWritesPend) return TRUE;
    return Fail(ERROR_IO_PENDING);
  }
  BOOL ReadFile(HANDLE, void* pData, DWORD n, OVERLAPPED* pOv) override {
    std::lock_guard<std::mutex> lock(m_lock);
    if (dwPulled != 0) return Fail(dwPulled);
    n = std::min<DWORD>(n, static_cast<DWORD>(m_received.size()));
    std::copy(m_received.begin(), m_received.begin() + n, static_cast<std::uint8_t*>(pData));
    m_received.erase(m_received.begin(), m_received.begin() + n);
    m_ops[pOv] = {true, n, 0};
    return TRUE;
  }
  BOOL WaitCommEvent(HANDLE, DWORD*, OVERLAPPED* pOv) override {
    std::lock_guard<std::mutex> lock(m_lock);
    if (dwPulled != 0) return Fail(dwPulled);
    if (dwWaitFailure != 0) return Fail(std::exchange(dwWaitFailure, 0));
    m_ops[pOv] = {false, 0, 0};
    m_pWait = pOv;
    ++m_nWaitsStarted;
    m_changed.notify_all();
    return Fail(ERROR_IO_PENDING);
  }
  BOOL GetOverlappedResult(HANDLE, OVERLAPPED* pOv, DWORD* pDone) override {
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_nLooks;
    const Op& op = m_ops[pOv];
    if (!op.bDone) return Fail(ERROR_IO_INCOMPLETE);
    if (op.dwError != 0) return Fail(op.dwError);
    *pDone = op.dwCount;
    return TRUE;
  }
  BOOL CancelIoEx(HANDLE, OVERLAPPED*) override {
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& [pOv, op] : m_ops) {
      if (!op.bDone) End(pOv, 0, ERROR_OPERATION_ABORTED);
    }
    return TRUE;
  }

  // Blocks until a comm-event wait is pending (more than nStarted begun).
  bool WaitForPendingWait(int nStarted = 0) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, 5s, [&] { return m_pWait != nullptr && m_nWaitsStarted > nStarted; });
  }
  int WaitsStarted() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nWaitsStarted;
  }
  // The wait's event is signalled while the wait stays pending.
  void SignalEarly() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_pWait != nullptr) SetEvent(m_pWait->hEvent);
  }
  // Bytes arrive; they end a pending wait as EV_RXCHAR would.
  void Receive(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_received.insert(m_received.end(), bytes.begin(), bytes.end());
    if (m_pWait != nullptr) End(m_pWait, 0, 0);
    m_pWait = nullptr;
  }
  // The adapter is pulled out: what is pending ends aborted, every later call fails.
  void Pull(DWORD dwError) {
    std::lock_guard<std::mutex> lock(m_lock);
    dwPulled = dwError;
    for (auto& [pOv, op] : m_ops) {
      if (!op.bDone) End(pOv, 0, ERROR_OPERATION_ABORTED);
    }
    m_pWait = nullptr;
  }
  // The driver has sent what pending writes hold.
  void EndWrites() {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& [pOv, n] : m_writes) {
      if (!m_ops[pOv].bDone) End(pOv, n, 0);
    }
  }
  // Whether a write was cancelled before the driver sent it.
  bool WriteCancelled() {
    std::lock_guard<std::mutex> lock(m_lock);
    return std::any_of(m_writes.begin(), m_writes.end(),
                       [&](const auto& write) { return m_ops[write.first].dwError == ERROR_OPERATION_ABORTED; });
  }
  int Looks() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nLooks;
  }
  bool Closed() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bClosed;
  }

 private:
  struct Op {
    bool bDone = false;
    DWORD dwCount = 0;
    DWORD dwError = 0;
  };

  static BOOL Fail(DWORD dwError) {
    SetLastError(dwError);
    return FALSE;
  }
  // Under the lock.
  void End(OVERLAPPED* pOv, DWORD dwCount, DWORD dwError) {
    if (bStuck) return;
    m_ops[pOv] = {true, dwCount, dwError};
    SetEvent(pOv->hEvent);
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::map<OVERLAPPED*, Op> m_ops;
  std::map<OVERLAPPED*, DWORD> m_writes;  // each write's record and its size
  OVERLAPPED* m_pWait = nullptr;
  int m_nWaitsStarted = 0;
  int m_nLooks = 0;
  bool m_bClosed = false;
  std::vector<std::uint8_t> m_received;
  std::vector<std::uint8_t> m_sent;
};

class CRecordingBox final : public ILinkErrorBox {
 public:
  void Show(const std::string& text) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_texts.push_back(text);
  }
  void Release() override {}
  void Rearm() override {}
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_texts;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_texts.clear();
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_texts;
};

class Win32LinkTest : public ::testing::Test {
 protected:
  Win32LinkTest() : m_link(CreateWin32SerialDevice(m_comm)) { m_link.SetErrorBox(&m_box); }
  ~Win32LinkTest() override { CloseWithin(10s); }

  void Start(int nThreads = THREAD_WRITER | THREAD_READER) {
    ASSERT_TRUE(m_link.Open(nullptr, 3, 9600, 'N', 8, 1, FLOW_NONE, EV_RXCHAR));
    ASSERT_TRUE(m_link.StartThreads(nThreads));
  }
  // The bytes the reader put into the ring, waiting at most 5 s for n of them.
  std::string Received(std::size_t n) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (got.size() < n && std::chrono::steady_clock::now() < end) {
      std::uint8_t byte = 0;
      if (m_link.ReadByte(byte)) {
        got += static_cast<char>(byte);
      } else {
        std::this_thread::sleep_for(5ms);
      }
    }
    return got;
  }
  // Stops and closes the link on a thread of its own; false when it has not
  // returned within limit.
  bool CloseWithin(std::chrono::seconds limit) {
    if (m_bClosed) return true;
    auto pDone = std::make_shared<std::promise<void>>();
    std::future<void> done = pDone->get_future();
    std::thread([this, pDone] {
      m_link.Close();
      pDone->set_value();
    }).detach();
    m_bClosed = done.wait_for(limit) == std::future_status::ready;
    if (!m_bClosed) std::abort();  // a hung close would hang the suite: end it here
    return m_bClosed;
  }

  CFakeComm m_comm;
  CRecordingBox m_box;
  CSerialLink m_link;
  bool m_bClosed = false;
};

// Wine signals a comm-event wait's event now and then while the wait is still
// pending; sometimes the wait then never ends. Either way the reader goes on
// taking what arrives, reports nothing, and does not spin.
TEST_F(Win32LinkTest, TheReaderGoesOnAfterAWaitsEventCameEarly) {
  for (const bool bStuck : {false, true}) {
    SCOPED_TRACE(bStuck ? "the wait never ends" : "the wait ends when asked");
    m_comm.bStuck = bStuck;
    Start(THREAD_READER);
    const int nStarted = m_comm.WaitsStarted();
    ASSERT_TRUE(m_comm.WaitForPendingWait(nStarted - 1));
    m_comm.SignalEarly();
    std::this_thread::sleep_for(100ms);
    m_comm.Receive("first");
    EXPECT_EQ(Received(5), "first");
    m_comm.Receive("second");
    EXPECT_EQ(Received(6), "second");

    const int nLooks = m_comm.Looks();
    std::this_thread::sleep_for(500ms);
    EXPECT_LT(m_comm.Looks() - nLooks, 200) << "an idle reader looks at its wait in slices, it does not spin";
    EXPECT_TRUE(m_box.Texts().empty());
    ASSERT_TRUE(CloseWithin(10s));
    m_bClosed = false;
  }
}

// Closing waits for what is pending, within a limit: a driver that never ends
// a comm-event wait or a write does not hold the program.
TEST_F(Win32LinkTest, CloseReturnsWhenAPendingOperationNeverEnds) {
  m_comm.bStuck = true;
  m_comm.bWritesPend = true;
  Start();
  ASSERT_TRUE(m_comm.WaitForPendingWait());
  const std::uint8_t bytes[] = {1, 2, 3};
  m_link.Write(bytes, 3);
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(CloseWithin(10s));
  EXPECT_TRUE(m_comm.Closed());
}

// The last bytes handed to the port (the text family's closing "Q") are
// not cancelled by closing it while the driver still sends them.
TEST_F(Win32LinkTest, CloseLetsTheLastWriteEnd) {
  m_comm.bWritesPend = true;
  Start();
  ASSERT_TRUE(m_comm.WaitForPendingWait());
  const std::uint8_t quit[] = {'Q', '\r'};
  m_link.Write(quit, 2);
  m_link.Flush();
  std::thread driver([this] {
    std::this_thread::sleep_for(100ms);
    m_comm.EndWrites();
  });
  EXPECT_TRUE(CloseWithin(10s));
  driver.join();
  EXPECT_FALSE(m_comm.WriteCancelled());
}

// A failed wait that is not a lost line is reported with the system's own
// text, and the reader goes on.
TEST_F(Win32LinkTest, AFailedWaitIsReportedWithItsOwnTextAndTheReaderGoesOn) {
  m_comm.dwWaitFailure = ERROR_IO_DEVICE;
  Start(THREAD_READER);
  ASSERT_TRUE(m_comm.WaitForPendingWait());
  m_comm.Receive("after");
  EXPECT_EQ(Received(5), "after");
  const std::vector<std::string> texts = m_box.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Error 6 (COM3)"), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find(SystemErrorText(ERROR_IO_DEVICE)), std::string::npos) << texts[0];
  EXPECT_EQ(texts[0].find(SystemErrorText(ERROR_INVALID_HANDLE)), std::string::npos) << texts[0];
}

// Once the port is open, these errors mean the adapter or the device went
// away: one box with the advice to check the cable, however many writes and
// waits meet it afterwards, and the link closed at once, taking no more bytes.
TEST_F(Win32LinkTest, APulledAdapterGivesOneLostLineBox) {
  for (const DWORD dwError :
       {ERROR_ACCESS_DENIED, ERROR_NOT_READY, ERROR_BAD_COMMAND, ERROR_GEN_FAILURE, ERROR_DEVICE_NOT_CONNECTED}) {
    SCOPED_TRACE(dwError);
    m_comm.dwPulled = 0;
    Start();
    ASSERT_TRUE(m_comm.WaitForPendingWait(m_comm.WaitsStarted() - 1));
    m_comm.Pull(dwError);
    const std::uint8_t bytes[] = {0x24, 0x11};
    for (int i = 0; i < 5; ++i) {
      m_link.Write(bytes, 2);
      std::this_thread::sleep_for(30ms);
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(m_link.IsOpen());
    EXPECT_TRUE(m_link.LineLost());
    EXPECT_EQ(m_link.Write(bytes, 2), 0);
    const std::vector<std::string> texts = m_box.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("check the cable"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find(SystemErrorText(static_cast<int>(dwError))), std::string::npos) << texts[0];
    EXPECT_EQ(texts[0].find("another program"), std::string::npos) << texts[0];
    ASSERT_TRUE(CloseWithin(10s));
    m_bClosed = false;
    m_box.Clear();
  }
}

}  // namespace
