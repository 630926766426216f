// SPDX-License-Identifier: GPL-3.0-or-later

#include "widgets/IdleWatcher.h"

#include <QCoreApplication>
#include <QEvent>

#include <limits>

IdleWatcher::IdleWatcher(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &IdleWatcher::check);
    // Filtering on the application object sees input for every widget. A QCoreApplication must
    // exist before construction.
    QCoreApplication::instance()->installEventFilter(this);
}

IdleWatcher::~IdleWatcher()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

void IdleWatcher::setTimeout(qint64 ms)
{
    // Negative times count as 0, which turns the watch off.
    m_timeoutMs = std::max<qint64>(ms, 0);
    restart();
}

void IdleWatcher::setPaused(bool paused)
{
    m_paused = paused;
    restart();
}

void IdleWatcher::restart()
{
    m_sinceInput.start();
    if (m_timeoutMs > 0 && !m_paused) {
        // QTimer takes an int of milliseconds, so a longer timeout fires early at the int limit
        // and check() arms the timer again for the rest.
        m_timer.start(int(std::min<qint64>(m_timeoutMs, std::numeric_limits<int>::max())));
    } else {
        m_timer.stop();
    }
}

void IdleWatcher::check()
{
    // Time left is counted from the latest input. With a timeout of 60000 and input 15 s after
    // arming, the timer fires at 60 s, finds 45000 left and waits again.
    const qint64 left = m_timeoutMs - m_sinceInput.elapsed();
    if (left > 0) {
        m_timer.start(int(std::min<qint64>(left, std::numeric_limits<int>::max())));
        return;
    }
    emit idle();
    // A listener that did not pause hears again after the next whole idle time.
    if (!m_paused) {
        restart();
    }
}

bool IdleWatcher::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        m_sinceInput.start();
        break;
    default:
        break;
    }
    // Returning false lets every event go on to its target; the filter only stamps the time.
    return false;
}
