#include "ui/qt/QtMessageLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>

namespace {

std::int64_t MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QEvent::Type WakeEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

}  // namespace

// Lives on the GUI thread; the event posted to it is what makes a blocked
// processEvents() return when another thread posts.
class CQtMessageLoop::CWaker final : public QObject {
 public:
  explicit CWaker(CQtMessageLoop& loop) : m_loop(loop) {}

  bool event(QEvent* e) override {
    if (e->type() != WakeEventType()) return QObject::event(e);
    std::lock_guard guard(m_loop.m_lock);
    m_loop.m_bWakePending = false;
    return true;
  }

 private:
  CQtMessageLoop& m_loop;
};

CQtMessageLoop::CQtMessageLoop() : m_pWaker(std::make_unique<CWaker>(*this)), m_pDeadline(std::make_unique<QTimer>()) {
  // A coarse timer may fire up to 5 % early and would wake us for nothing.
  m_pDeadline->setTimerType(Qt::PreciseTimer);
  m_pDeadline->setSingleShot(true);
}

CQtMessageLoop::~CQtMessageLoop() = default;

void CQtMessageLoop::PostMessage(const Message& msg) {
  {
    std::lock_guard guard(m_lock);
    m_queue.push_back(msg);
    // One wake event in flight is enough however fast the reader thread posts.
    if (m_bWakePending) return;
    m_bWakePending = true;
  }
  QCoreApplication::postEvent(m_pWaker.get(), new QEvent(WakeEventType()));
}

bool CQtMessageLoop::PeekMessage(Message& msg) {
  // Painting and input go on while the session pumps in its nested waits.
  QCoreApplication::processEvents();
  {
    std::lock_guard guard(m_lock);
    if (!m_queue.empty()) {
      msg = m_queue.front();
      m_queue.pop_front();
      return true;
    }
  }
  m_timers.MarkDue(MonotonicMs());
  UINT nId = 0;
  if (!m_timers.TakeDue(nId)) return false;
  msg = Message{WM_TIMER, nId, 0};
  return true;
}

bool CQtMessageLoop::Ready() {
  {
    std::lock_guard guard(m_lock);
    if (!m_queue.empty()) return true;
  }
  m_timers.MarkDue(MonotonicMs());
  return m_timers.AnyDue();
}

void CQtMessageLoop::WaitMessage() {
  while (!Ready()) {
    if (const auto next = m_timers.NextDeadline()) {
      m_pDeadline->start(static_cast<int>(std::clamp<std::int64_t>(*next - MonotonicMs(), 0, 60000)));
    } else {
      m_pDeadline->stop();
    }
    // Sleeps until Qt has something to do: a post, the deadline, input, paint.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

bool CQtMessageLoop::SetTimer(UINT nId, UINT nPeriodMs) {
  m_timers.Set(nId, nPeriodMs, MonotonicMs());
  return true;
}

void CQtMessageLoop::KillTimer(UINT nId) { m_timers.Kill(nId); }
