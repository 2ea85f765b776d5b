// A tiny serial device server on loopback for the network device's tests:
// one thread accepts connections (a new one replaces the last), speaks the
// server's side of RFC 2217 with the Telnet codec (or plain bytes), records
// what arrives, and sends what the test hands it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netport/TelnetComPort.h"
#include "platform/net/NetSocket.h"

namespace loopback {

using Bytes = std::vector<std::uint8_t>;

enum class Answer {
  Accept,          // DO COM-PORT-OPTION, and the code + 100 reply to every command
  Refuse,          // DONT COM-PORT-OPTION
  RefuseWithWont,  // WONT COM-PORT-OPTION, as some servers answer
  Silent,          // no answer at all
  NoComPort,       // answers BINARY, never COM-PORT-OPTION
  Raw,             // no Telnet: bytes only
};

struct Record {
  int nConnections = 0;
  std::vector<std::string> negotiations;  // "WILL 44", "DONT 3"...
  std::vector<Bytes> comPort;             // payloads of COM-PORT-OPTION subnegotiations
  Bytes data;                             // data bytes, decoded
  Bytes wire;                             // every byte as it came
};

class CServer {
 public:
  explicit CServer(Answer answer, bool bIpv6 = false) : m_answer(answer) {
    m_bListening = m_listener.Listen(bIpv6 ? "::1" : "127.0.0.1", 0, 4).Ok();
    if (m_bListening) m_thread = std::thread([this] { Run(); });
  }
  ~CServer() {
    m_bStop = true;
    m_kick.Set();
    if (m_thread.joinable()) m_thread.join();
  }

  bool Listening() const { return m_bListening; }
  int Port() const { return m_listener.LocalPort(); }

  // Waits (at most 5 s) until the record satisfies done; the record as it then is.
  Record WaitFor(const std::function<bool(const Record&)>& done) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return done(m_record); });
    return m_record;
  }
  Record Now() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_record;
  }

  // Bytes for the connection, sent as they stand (escape them for Telnet).
  void Send(const Bytes& bytes) {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_outgoing.insert(m_outgoing.end(), bytes.begin(), bytes.end());
    }
    m_kick.Set();
  }
  // Closes the connection once what was handed to Send has left.
  void CloseConnection() {
    m_bCloseWhenSent = true;
    m_kick.Set();
  }

 private:
  struct Events : ITelnetEvents {
    CServer& server;
    explicit Events(CServer& s) : server(s) {}
    void OnNegotiation(std::uint8_t nCommand, std::uint8_t nOption) override {
      server.m_record.negotiations.push_back(std::string(TelnetNegotiationName(nCommand)) + " " +
                                             std::to_string(nOption));
      if (nOption == TELNET_OPTION_COM_PORT && nCommand == TELNET_WILL) {
        if (server.m_answer == Answer::Accept) server.Reply(TelnetNegotiation(TELNET_DO, nOption));
        if (server.m_answer == Answer::Refuse) server.Reply(TelnetNegotiation(TELNET_DONT, nOption));
        if (server.m_answer == Answer::RefuseWithWont) server.Reply(TelnetNegotiation(TELNET_WONT, nOption));
      }
      if (server.m_answer == Answer::Silent) return;
      if (nOption == TELNET_OPTION_COM_PORT) return;
      if (nOption == TELNET_OPTION_BINARY && nCommand == TELNET_WILL) {
        server.Reply(TelnetNegotiation(TELNET_DO, nOption));
      }
      if (nOption == TELNET_OPTION_BINARY && nCommand == TELNET_DO) {
        server.Reply(TelnetNegotiation(TELNET_WILL, nOption));
      }
    }
    void OnSubnegotiation(std::uint8_t nOption, const std::uint8_t* p, std::size_t n) override {
      if (nOption != TELNET_OPTION_COM_PORT || n == 0) return;
      server.m_record.comPort.emplace_back(p, p + n);
      // The reply: the same value under the code + 100.
      Bytes reply(p, p + n);
      reply[0] = static_cast<std::uint8_t>(reply[0] + COM_PORT_SERVER_OFFSET);
      server.Reply(
          ComPortMessage(static_cast<ComPortCommand>(p[0]), ComPortSide::Server, reply.data() + 1, reply.size() - 1));
    }
  };

  void Reply(const TelnetMessage& message) {
    m_outgoing.insert(m_outgoing.end(), message.data(), message.data() + message.size());
  }

  void Run() {
    CNetSocket connection;
    CTelnetDecoder decoder;
    std::uint8_t buffer[4096];
    while (!m_bStop) {
      CNetSocket& waiting = connection.IsOpen() ? connection : m_listener;
      bool bWrite = false;
      {
        std::lock_guard<std::mutex> lock(m_lock);
        bWrite = connection.IsOpen() && !m_outgoing.empty();
      }
      NetReady ready;
      int nCode = 0;
      const SerialWait wait = waiting.Wait(m_kick, true, bWrite, ready, -1, nCode);
      if (wait == SerialWait::Released) m_kick.Reset();
      if (wait == SerialWait::Failed) return;
      std::lock_guard<std::mutex> lock(m_lock);
      // A new connection replaces the one before.
      if (m_listener.Accept(connection).Ok()) {
        decoder.Reset();
        ++m_record.nConnections;
        m_changed.notify_all();
      }
      if (!connection.IsOpen()) continue;
      std::size_t n = 0;
      const SerialStatus status = connection.Receive(buffer, sizeof buffer, n);
      if (status.nError == SerialError::HungUp) connection.Close();
      m_record.wire.insert(m_record.wire.end(), buffer, buffer + n);
      if (m_answer == Answer::Raw) {
        m_record.data.insert(m_record.data.end(), buffer, buffer + n);
      } else {
        Events events(*this);
        std::uint8_t data[sizeof buffer];
        const std::size_t nData = decoder.Feed(buffer, n, data, events);
        m_record.data.insert(m_record.data.end(), data, data + nData);
      }
      if (n > 0) m_changed.notify_all();
      while (connection.IsOpen() && !m_outgoing.empty()) {
        std::size_t nSent = 0;
        if (!connection.Send(m_outgoing.data(), m_outgoing.size(), nSent).Ok() || nSent == 0) break;
        m_outgoing.erase(m_outgoing.begin(), m_outgoing.begin() + static_cast<std::ptrdiff_t>(nSent));
      }
      if (m_bCloseWhenSent && m_outgoing.empty()) {
        connection.Close();
        m_bCloseWhenSent = false;
      }
    }
  }

  const Answer m_answer;
  CNetSocket m_listener;
  bool m_bListening = false;
  CWakeEvent m_kick;
  std::atomic<bool> m_bStop = false;
  std::atomic<bool> m_bCloseWhenSent = false;
  std::mutex m_lock;
  std::condition_variable m_changed;
  Record m_record;
  Bytes m_outgoing;
  std::thread m_thread;
};

}  // namespace loopback
