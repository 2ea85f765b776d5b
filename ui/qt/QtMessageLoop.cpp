#include "ui/qt/QtMessageLoop.h"

#include "platform/system/MonotonicClock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdint>

namespace {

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
  m_queue.Post(msg);
  // One wake event in flight is enough however fast the reader thread posts:
  // the GUI thread looks at the queue after it has taken the event.
  if (m_bWakePending.exchange(true)) return;
  QCoreApplication::postEvent(m_pWaker.get(), new QEvent(WakeEventType()));
}

bool CQtMessageLoop::PeekMessage(Message& msg) {
  // Painting and input go on while the session pumps in its nested waits.
  QCoreApplication::processEvents();
  return m_queue.Take(msg, MonotonicMs());
}

void CQtMessageLoop::WaitMessage() {
  while (!m_queue.Ready(MonotonicMs())) {
    if (const auto next = m_queue.Timers().NextDeadline()) {
      m_pDeadline->start(static_cast<int>(std::clamp<std::int64_t>(*next - MonotonicMs(), 0, 60000)));
    } else {
      m_pDeadline->stop();
    }
    // Sleeps until Qt has something to do: a post, the deadline, input, paint.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

bool CQtMessageLoop::SetTimer(UINT nId, UINT nPeriodMs) {
  m_queue.Timers().Set(nId, nPeriodMs, MonotonicMs());
  return true;
}

void CQtMessageLoop::KillTimer(UINT nId) { m_queue.Timers().Kill(nId); }
