/*
 * Drives the shared WindowManager through the login and register windows as a user would, each
 * test inside its own TestEnvironment. Controls are found by their names in the window of a given
 * kind, and clicks and typing go through the test helpers. Closing a window is deferred: the
 * window stays registered until the event loop runs, and lastWindowDestroyed fires when no window
 * is left. Because the manager is a single shared instance, cleanup closes every window after each
 * test so the next test starts with none open.
 */
#include "app/WindowManager.h"
#include "signin/LoginWindow.h"

#include "support/TestEnvironment.h"
#include "support/WindowTestHelpers.h"

#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class TestWindowFlow : public QObject
{
    Q_OBJECT
private slots:
    // QTest calls cleanup after every test function, so windows left by one test cannot be found
    // by openWindow in the next.
    void cleanup() { closeAllWindows(); }

    void loginWindowOpensCentredWithItsControls()
    {
        TestEnvironment env;
        SkinnedWindow* login = WindowManager::instance().openWindow(WindowKind::Login);
        QVERIFY(login->isVisible());
        QCOMPARE(login->size(), QSize(367, 153));
        QCOMPARE(login->windowTitle(), QStringLiteral("登录"));
        QVERIFY(login->windowFlags().testFlag(Qt::FramelessWindowHint));
        const QRect screen = login->screen()->geometry();
        // The window is centred with integer division: on a 1920 × 1080 screen it is at ((1920 −
        // 367) / 2, (1080 − 153) / 2) = (776, 463).
        QCOMPARE(login->pos(), QPoint((screen.width() - 367) / 2, (screen.height() - 153) / 2));
        auto* remember = control<QAbstractButton>(WindowKind::Login, "选择框EX1");
        QCOMPARE(remember->text(), QStringLiteral("是否保存账号"));
        QCOMPARE(remember->geometry(), QRect(49, 120, 103, 32));
        QCOMPARE(control<EditBox>(WindowKind::Login, "编辑框EX_密码")->inputFlags(), 2);
        QCOMPARE(control<EditBox>(WindowKind::Login, "编辑框EX_账户")->inputFlags(), 0);
    }

    void openingAPresentWindowDoesNotCreateItAgain()
    {
        TestEnvironment env;
        WindowManager& windows = WindowManager::instance();
        SkinnedWindow* first = windows.openWindow(WindowKind::Login);
        QCOMPARE(windows.openWindow(WindowKind::Login), first);
        QCOMPARE(env.fakes.notices.size(), 1); // the first-start notice, once

        // With a close pending the window is created anew.
        windows.closeWindow(WindowKind::Login);
        // The close is pending, so the old window is still registered at this point.
        QVERIFY(windows.window(WindowKind::Login));
        QPointer<SkinnedWindow> old = first;
        SkinnedWindow* second = windows.openWindow(WindowKind::Login);
        // The old address may be reused once that window is deleted, so equal pointers prove
        // nothing if old has become null.
        QVERIFY(second != old.data() || old.isNull());
        // Running the pending close now must not remove the window that was opened after it was
        // queued.
        QCoreApplication::processEvents();
        QCOMPARE(windows.window(WindowKind::Login), second);
    }

    void closeIsCarriedOutAfterTheHandlerEvenInNestedLoops()
    {
        TestEnvironment env;
        WindowManager& windows = WindowManager::instance();
        windows.openWindow(WindowKind::Login);
        QSignalSpy ended(&windows, &WindowManager::lastWindowDestroyed);
        windows.closeWindow(WindowKind::Login);
        QVERIFY(windows.window(WindowKind::Login)); // still there for the rest of the handler
        QEventLoop nested;
        // A zero-delay timer quits a nested loop at once, which shows that the deferred close also
        // runs in an inner event loop.
        QTimer::singleShot(0, &nested, &QEventLoop::quit);
        nested.exec();
        QVERIFY(!windows.window(WindowKind::Login));
        // The login window was the only one, so its close ends the application's last window
        // exactly once.
        QCOMPARE(ended.count(), 1);
        // Ending at the login window writes no settings and creates no personal store.
        QVERIFY(!QFile::exists(env.path("M配置.ini")));
        QCOMPARE(QDir(env.dir.path()).entryList({ "*data.edb" }), QStringList());
    }

    void registerWindowComesAndGoesRepeatedly()
    {
        TestEnvironment env;
        WindowManager& windows = WindowManager::instance();
        QSignalSpy ended(&windows, &WindowManager::lastWindowDestroyed);
        auto* login = static_cast<LoginWindow*>(windows.openWindow(WindowKind::Login));
        typeInto(WindowKind::Login, "编辑框EX_账户", "kept text");
        // Three rounds show the register window being built and destroyed again each time: the
        // text typed in one round is gone in the next.
        for (int round = 0; round < 3; ++round) {
            click(WindowKind::Login, "按钮EX1_注册");
            SkinnedWindow* reg = windows.window(WindowKind::Register);
            QVERIFY(reg && reg->isVisible());
            QCOMPARE(reg->windowTitle(), QStringLiteral("建立新用户"));
            QCOMPARE(control<EditBox>(WindowKind::Register, "编辑框EX1_新账户")->text(), QString());
            QCOMPARE(control<EditBox>(WindowKind::Register, "编辑框EX_密码")->inputFlags(), 42);
            QVERIFY(!login->isVisible());
            typeInto(WindowKind::Register, "编辑框EX1_新账户", "typed");

            QTest::mouseClick(reg->findChild<QWidget*>(QStringLiteral("titleBarClose")), Qt::LeftButton);
            // The title-bar close is carried out later, so QTRY_VERIFY polls until the window is
            // no longer registered.
            QTRY_VERIFY(!windows.window(WindowKind::Register));
            QVERIFY(login->isVisible());
            QVERIFY(!login->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            QCOMPARE(login->accountBox()->text(), QStringLiteral("kept text"));
        }
        // Closing the register window while the login window is hidden does not count as closing
        // the last window.
        QCOMPARE(ended.count(), 0);
    }

    void minimiseFromTheTitleBar()
    {
        TestEnvironment env;
        SkinnedWindow* login = WindowManager::instance().openWindow(WindowKind::Login);
        QTest::mouseClick(login->findChild<QWidget*>(QStringLiteral("titleBarMinimise")), Qt::LeftButton);
        // Minimising goes through the window system, so the state is polled; the window stays
        // registered while minimised.
        QTRY_VERIFY(login->isMinimized());
        QVERIFY(WindowManager::instance().window(WindowKind::Login));
        // Opening it again restores it.
        WindowManager::instance().openWindow(WindowKind::Login);
        QTRY_VERIFY(!login->isMinimized());
    }
};

// QTEST_MAIN is used here because the tests build real widgets and need a full application object.
QTEST_MAIN(TestWindowFlow)
#include "TestWindowFlow.moc"
