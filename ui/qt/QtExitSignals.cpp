#include "ui/qt/QtExitSignals.h"

#include <QSocketNotifier>
#include <utility>

CQtExitSignals::CQtExitSignals(std::function<void()> onExit) : m_onExit(std::move(onExit)) {
  if (!m_signals.Install()) return;
  m_pNotifier = std::make_unique<QSocketNotifier>(m_signals.ReadFd(), QSocketNotifier::Read);
  QObject::connect(m_pNotifier.get(), &QSocketNotifier::activated, [this] {
    if (CExitSignals::Take(m_signals.ReadFd()) && m_onExit) m_onExit();
  });
}

CQtExitSignals::~CQtExitSignals() {
  // The notifier goes before the pipe it watches is closed.
  m_pNotifier.reset();
  m_signals.Remove();
}
