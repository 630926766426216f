// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Tells when the user has left the program alone: no key and no mouse input in any of its windows for
// the set time. It watches the application's events, so every window counts, boxes and dialogs included.
class IdleWatcher : public QObject
{
    Q_OBJECT
public:
    explicit IdleWatcher(QObject* parent = nullptr);
    ~IdleWatcher() override;

    // Milliseconds without input before idle(); 0 never. Starts counting afresh.
    void setTimeout(qint64 ms);
    qint64 timeout() const { return m_timeoutMs; }
    // While paused (the book is locked) nothing is counted and idle() is not sent.
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }

signals:
    void idle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restart();
    void check();

    QTimer m_timer;
    // Input only stamps the time; the timer looks at it when it fires, so that a moving mouse costs no
    // timer restarts.
    QElapsedTimer m_sinceInput;
    qint64 m_timeoutMs = 0;
    bool m_paused = false;
};
