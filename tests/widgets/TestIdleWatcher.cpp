// SPDX-License-Identifier: GPL-3.0-or-later

#include "widgets/IdleWatcher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <functional>

Q_DECLARE_METATYPE(std::function<void(QWidget*)>)

class TestIdleWatcher : public QObject
{
    Q_OBJECT
private slots:
    // Input in a window of the program starts the idle time afresh: the signal comes one whole timeout
    // after the last input, never earlier.
    void inputStartsTheTimeAfresh_data()
    {
        QTest::addColumn<std::function<void(QWidget*)>>("input");
        QTest::newRow("key") << std::function<void(QWidget*)>([](QWidget* w) { QTest::keyClick(w, Qt::Key_A); });
        QTest::newRow("mouse move") << std::function<void(QWidget*)>([](QWidget* w) {
            static int x = 5; // a move to where the pointer is already is no move
            QTest::mouseMove(w, QPoint(++x, 5));
        });
        QTest::newRow("click") << std::function<void(QWidget*)>(
            [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); });
        QTest::newRow("wheel") << std::function<void(QWidget*)>([](QWidget* w) {
            QWheelEvent wheel(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(w, &wheel);
        });
    }
    void inputStartsTheTimeAfresh()
    {
        QFETCH(std::function<void(QWidget*)>, input);
        QLineEdit box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        IdleWatcher watcher;
        QSignalSpy idle(&watcher, &IdleWatcher::idle);
        // Inputs far closer together than the timeout, so that a busy machine's stalls do not end the wait.
        constexpr int timeout = 2000;
        watcher.setTimeout(timeout);
        QElapsedTimer sinceInput;
        for (int i = 0; i < 4; ++i) {
            QTest::qWait(timeout / 8);
            input(&box);
            sinceInput.start();
        }
        QVERIFY(idle.wait(10000));
        QVERIFY2(sinceInput.elapsed() >= timeout - 20, qPrintable(QString::number(sinceInput.elapsed())));
        QCOMPARE(idle.size(), 1);
    }

    void pausedOrNeverSendsNothing_data()
    {
        QTest::addColumn<qint64>("timeout");
        QTest::addColumn<bool>("paused");
        QTest::newRow("paused") << qint64(50) << true;
        QTest::newRow("zero is never") << qint64(0) << false;
    }
    void pausedOrNeverSendsNothing()
    {
        QFETCH(qint64, timeout);
        QFETCH(bool, paused);
        IdleWatcher watcher;
        QSignalSpy idle(&watcher, &IdleWatcher::idle);
        watcher.setTimeout(timeout);
        watcher.setPaused(paused);
        QTest::qWait(300);
        QCOMPARE(idle.size(), 0);
        // Going on again counts a whole timeout from then.
        watcher.setTimeout(50);
        watcher.setPaused(false);
        QVERIFY(idle.wait(10000));
    }
};

QTEST_MAIN(TestIdleWatcher)
#include "TestIdleWatcher.moc"
