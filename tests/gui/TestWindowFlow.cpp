// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/LoginWindow.h"
#include "gui/WindowFlow.h"

#include "support/TestEnvironment.h"
#include "support/WindowTestHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace
{
    // The login window is always opened first; the register window is reached through it, and the
    // book window through a session for account "abc".
    SkinnedWindow* openForLayout(WindowKind kind)
    {
        WindowFlow& windows = WindowFlow::instance();
        auto* login = static_cast<LoginWindow*>(windows.openWindow(WindowKind::Login));
        if (kind == WindowKind::Register) {
            login->openRegisterWindow();
        } else if (kind == WindowKind::RecordBook) {
            Session session = AccountOperations::openSession("abc", SecureBytes::fromByteArray("pw"));
            windows.openWindow(WindowKind::RecordBook, &session);
        }
        // Returns whatever window WindowFlow holds for the kind asked for; the test then checks it
        // is not null.
        return windows.window(kind);
    }
} // namespace

// The declaration lets WindowKind serve as a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(WindowKind)

class TestWindowFlow : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { closeAllWindows(); }

    void everyControlOfTheLayouts_data()
    {
        QTest::addColumn<WindowKind>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("enabled");
        // One data row per control, named by the control's object name; enabled defaults to true,
        // so only the disabled controls pass false.
        const auto row = [](WindowKind kind, const char* name, const char* cls, const char* caption, QRect geometry,
                             bool enabled = true) {
            QTest::addRow("%s", name) << kind << QString::fromUtf8(name) << QString::fromLatin1(cls)
                                      << QString::fromUtf8(caption) << geometry << enabled;
        };
        const WindowKind login = WindowKind::Login;
        // Geometries are {x, y, width, height} within the window and are compared exactly.
        row(login, "标签EX1", "QLabel", "账户：", { 39, 48, 56, 24 });
        row(login, "编辑框EX_账户", "EditBox", "", { 84, 45, 168, 31 });
        row(login, "标签EX2", "QLabel", "密码：", { 39, 88, 56, 24 });
        row(login, "编辑框EX_密码", "EditBox", "", { 84, 85, 168, 31 });
        row(login, "按钮EX1_登录", "QPushButton", "登录", { 275, 43, 56, 33 });
        row(login, "按钮EX1_注册", "QPushButton", "注册", { 275, 83, 56, 33 });
        row(login, "选择框EX1", "QCheckBox", "是否保存账号", { 49, 120, 103, 32 });
        const WindowKind reg = WindowKind::Register;
        row(reg, "标签EX1", "QLabel", "新账户：", { 39, 50, 56, 32 });
        row(reg, "编辑框EX1_新账户", "EditBox", "", { 89, 51, 144, 30 });
        row(reg, "标签EX2", "QLabel", "密码：", { 44, 80, 56, 32 });
        row(reg, "编辑框EX_密码", "EditBox", "", { 89, 81, 144, 30 });
        row(reg, "标签EX3", "QLabel", "确认密码：", { 25, 112, 72, 32 });
        row(reg, "编辑框EX3_确认密码", "EditBox", "", { 89, 112, 144, 30 });
        row(reg, "按钮EX1_确认注册", "QPushButton", "确认注册", { 256, 110, 72, 32 });
        row(reg, "标签EX4", "QLabel", "提示：密码最少6位数，不分大小写", { 248, 56, 80, 48 });
        const WindowKind book = WindowKind::RecordBook;
        // The book lays its controls out by its size (see TestScreenFit): no fixed place to compare.
        const QRect laidOut;
        row(book, "超级列表框EX1", "RecordTableView", "", laidOut);
        // Four of the book's buttons are expected to be disabled when the window opens; all others
        // are enabled.
        row(book, "按钮EX1导出账号密码", "QPushButton", "导出账号密码", laidOut, false);
        row(book, "按钮EX1导入账号密码", "QPushButton", "导入账号密码", laidOut);
        row(book, "选择框EX1显示密码", "QCheckBox", "隐藏密码", laidOut);
        row(book, "按钮EX1清除所有", "QPushButton", "清除所有", laidOut);
        row(book, "按钮EX1新建", "QPushButton", "新建表", laidOut, false);
        row(book, "按钮EX1读取", "QPushButton", "读取", laidOut);
        row(book, "按钮EX1保存", "QPushButton", "保存", laidOut, false);
        row(book, "按钮EX1删除该行", "QPushButton", "删除选中行", laidOut, false);
        row(book, "按钮EX1密码体检", "QPushButton", "密码体检", laidOut);
        row(book, "按钮EX1修改密码", "QPushButton", "修改密码", laidOut);
        row(book, "按钮EX1锁定", "QPushButton", "锁定", laidOut);
        row(book, "按钮EX1较早版本", "QPushButton", "较早版本…", laidOut);
        row(book, "标签EX1", "QLabel", "提示：如果隐藏密码被勾选，下不可执行导出、新建表，删除命令、保存命令。",
            laidOut);
    }
    void everyControlOfTheLayouts()
    {
        QFETCH(WindowKind, kind);
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, caption);
        QFETCH(QRect, geometry);
        QFETCH(bool, enabled);
        TestEnvironment env;
        SkinnedWindow* window = openForLayout(kind);
        QVERIFY(window);
        QWidget* widget = window->findChild<QWidget*>(name);
        QVERIFY2(widget, qPrintable(name));
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
        // For book controls a null geometry is expected, so only containment in the window's rect
        // is required.
        if (geometry.isNull()) {
            QVERIFY(window->rect().contains(widget->geometry()));
        } else {
            QCOMPARE(widget->geometry(), geometry);
        }
        QCOMPARE(widget->isEnabled(), enabled);
        QVERIFY(widget->isVisible());
        // The caption is read according to the control's type; an EditBox must also mask with "*",
        // whether or not its text is masked.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            QCOMPARE(label->text(), caption);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            QCOMPARE(button->text(), caption);
        } else if (auto* edit = qobject_cast<EditBox*>(widget)) {
            QCOMPARE(edit->text(), caption);
            QCOMPARE(edit->maskCharacter(), QStringLiteral("*"));
        }
        // The skin draws the title bar over every window.
        QVERIFY(window->findChild<QWidget*>(QStringLiteral("窗口EX1")));
    }

    void loginWindowOpensCentredWithItsControls()
    {
        TestEnvironment env;
        SkinnedWindow* login = WindowFlow::instance().openWindow(WindowKind::Login);
        QVERIFY(login->isVisible());
        // The login window has a fixed size of 367 by 153 and no system frame.
        QCOMPARE(login->size(), QSize(367, 153));
        QCOMPARE(login->windowTitle(), QStringLiteral("登录"));
        QVERIFY(login->windowFlags().testFlag(Qt::FramelessWindowHint));
        const QRect screen = login->screen()->geometry();
        // Centred on the whole screen with integer division: on a 1920 by 1080 screen that is
        // ((1920 - 367) / 2, (1080 - 153) / 2) = (776, 463).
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
        WindowFlow& windows = WindowFlow::instance();
        SkinnedWindow* first = windows.openWindow(WindowKind::Login);
        // A second open returns the window already there and raises no second notice.
        QCOMPARE(windows.openWindow(WindowKind::Login), first);
        QCOMPARE(env.fakes.notices.size(), 1); // the first-start notice, once

        // With a close pending the window is created anew.
        windows.closeWindow(WindowKind::Login);
        QVERIFY(windows.window(WindowKind::Login));
        QPointer<SkinnedWindow> old = first;
        SkinnedWindow* second = windows.openWindow(WindowKind::Login);
        // QPointer, because the old window may already be deleted and its address reused; either
        // way the window returned must not be the one being closed.
        QVERIFY(second != old.data() || old.isNull());
        QCoreApplication::processEvents();
        // After events run, the pending close of the old window leaves the new one registered.
        QCOMPARE(windows.window(WindowKind::Login), second);
    }

    void closeIsCarriedOutAfterTheHandlerEvenInNestedLoops()
    {
        TestEnvironment env;
        WindowFlow& windows = WindowFlow::instance();
        windows.openWindow(WindowKind::Login);
        QSignalSpy ended(&windows, &WindowFlow::lastWindowDestroyed);
        windows.closeWindow(WindowKind::Login);
        QVERIFY(windows.window(WindowKind::Login)); // still there for the rest of the handler
        // The nested loop quits at its first zero timer; the deferred close must still be carried
        // out while it runs, not only in the outer loop.
        QEventLoop nested;
        QTimer::singleShot(0, &nested, &QEventLoop::quit);
        nested.exec();
        QVERIFY(!windows.window(WindowKind::Login));
        // Closing the only window emits lastWindowDestroyed exactly once.
        QCOMPARE(ended.count(), 1);
        // Ending at the login window writes no settings and creates no personal store.
        QVERIFY(!QFile::exists(env.path("M配置.ini")));
        QCOMPARE(QDir(env.dir.path()).entryList({ "*data.edb" }), QStringList());
    }

    void registerWindowComesAndGoesRepeatedly()
    {
        TestEnvironment env;
        WindowFlow& windows = WindowFlow::instance();
        QSignalSpy ended(&windows, &WindowFlow::lastWindowDestroyed);
        auto* login = static_cast<LoginWindow*>(windows.openWindow(WindowKind::Login));
        // The account box is filled before the rounds so each round can check that the text
        // survives the trip through the register window.
        typeInto(WindowKind::Login, "编辑框EX_账户", "kept text");
        for (int round = 0; round < 3; ++round) {
            click(WindowKind::Login, "按钮EX1_注册");
            SkinnedWindow* reg = windows.window(WindowKind::Register);
            QVERIFY(reg && reg->isVisible());
            QCOMPARE(reg->windowTitle(), QStringLiteral("建立新用户"));
            // Each round gets a freshly created register window, so its new-account box starts
            // empty even though the previous round typed into it.
            QCOMPARE(control<EditBox>(WindowKind::Register, "编辑框EX1_新账户")->text(), QString());
            // Masked, no double-byte characters, and capitals taken as small letters.
            QCOMPARE(control<EditBox>(WindowKind::Register, "编辑框EX_密码")->inputFlags(),
                EditBox::Masked | EditBox::RefuseDoubleByte);
            QVERIFY(control<EditBox>(WindowKind::Register, "编辑框EX_密码")->foldsCapitals());
            QVERIFY(!login->isVisible());
            typeInto(WindowKind::Register, "编辑框EX1_新账户", "typed");

            // Closing through the title bar's close button brings the login window back in place
            // of the register window.
            QTest::mouseClick(reg->findChild<QWidget*>(QStringLiteral("titleBarClose")), Qt::LeftButton);
            QTRY_VERIFY(!windows.window(WindowKind::Register));
            QVERIFY(login->isVisible());
            QVERIFY(!login->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            QCOMPARE(login->accountBox()->text(), QStringLiteral("kept text"));
        }
        // Closing the register window with the login window still there never counts as the last
        // window going.
        QCOMPARE(ended.count(), 0);
    }

    // After a registration the login window comes back with the new account and the keyboard in its
    // password box: the next thing to type is the password.
    void registrationHandsThePasswordBoxTheKeyboard()
    {
        TestEnvironment env;
        WindowFlow& windows = WindowFlow::instance();
        auto* login = static_cast<LoginWindow*>(windows.openWindow(WindowKind::Login));
        click(WindowKind::Login, "按钮EX1_注册");
        QVERIFY(windows.window(WindowKind::Register));
        typeInto(WindowKind::Register, "编辑框EX1_新账户", "newuser");
        // A seven-character password, above the six-character minimum the register window's hint
        // label states.
        typeInto(WindowKind::Register, "编辑框EX_密码", "pw12345");
        typeInto(WindowKind::Register, "编辑框EX3_确认密码", "pw12345");
        click(WindowKind::Register, "按钮EX1_确认注册");
        QTRY_VERIFY(!windows.window(WindowKind::Register));
        QVERIFY(login->isVisible());
        QCOMPARE(login->accountBox()->text(), QStringLiteral("newuser"));
        // QTRY, because the password box may only get the keyboard once the login window is shown
        // again.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(login->passwordBox()));
        windows.closeWindow(WindowKind::Login);
    }

    // A command during a window's opening transition: 注册 hides the login window, and it stays hidden.
    void registerClickedDuringTheLoginTransition()
    {
        TestEnvironment env;
        appState().services.frameMs = 5;
        WindowFlow& windows = WindowFlow::instance();
        bool clicked = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            SkinnedWindow* login = windows.window(WindowKind::Login);
            if (!clicked && login && login->isVisible()) {
                clicked = true;
                QTest::mouseClick(login->findChild<QAbstractButton*>(QStringLiteral("按钮EX1_注册")), Qt::LeftButton);
            }
        });
        // clicked is checked right after openWindow returns, so the 1 ms poll must fire, and click
        // 注册, while openWindow is still running its transition.
        poll.start(1);
        windows.openWindow(WindowKind::Login);
        poll.stop();
        QVERIFY(clicked);
        QVERIFY(windows.window(WindowKind::Register)->isVisible());
        QVERIFY(!windows.window(WindowKind::Login)->isVisible());
        // The transition's overlay must be gone even though the transition was cut short by the
        // click.
        QVERIFY(!windows.window(WindowKind::Login)->findChild<QWidget*>(QStringLiteral("transitionOverlay")));
    }

    void minimiseFromTheTitleBar()
    {
        TestEnvironment env;
        SkinnedWindow* login = WindowFlow::instance().openWindow(WindowKind::Login);
        QTest::mouseClick(login->findChild<QWidget*>(QStringLiteral("titleBarMinimise")), Qt::LeftButton);
        QTRY_VERIFY(login->isMinimized());
        // A minimised window stays registered with WindowFlow, and opening it again restores it
        // rather than creating a new one.
        QVERIFY(WindowFlow::instance().window(WindowKind::Login));
        // Opening it again restores it.
        WindowFlow::instance().openWindow(WindowKind::Login);
        QTRY_VERIFY(!login->isMinimized());
    }
};

QTEST_MAIN(TestWindowFlow)
#include "TestWindowFlow.moc"
