// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Gbk.h"
#include "core/Settings.h"
#include "gui/LoginWindow.h"
#include "gui/RecordBookWindow.h"
#include "gui/RecordTableView.h"

#include "support/PosixOnly.h"
#include "support/TestEnvironment.h"
#include "support/WindowTestHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Object names of the login window's account and password boxes, as `control` and `typeInto`
    // look them up; each test that touches these boxes uses the same two names.
    const char* kAccountBox = "编辑框EX_账户";
    const char* kPasswordBox = "编辑框EX_密码";

    // Registers through the real registration window; returns the last notice's body.
    QString registerThroughWindow(
        FakeServices& fakes, const QString& account, const QString& password, const QString& confirmation)
    {
        // Each call opens a fresh registration window from the login window's button, so callers
        // must close any earlier one first (see `finishRegistration`).
        click(WindowKind::Login, "按钮EX1_注册");
        control<EditBox>(WindowKind::Register, "编辑框EX1_新账户")->setText(account);
        control<EditBox>(WindowKind::Register, "编辑框EX_密码")->setText(password);
        control<EditBox>(WindowKind::Register, "编辑框EX3_确认密码")->setText(confirmation);
        // Counting notices before the click lets the return value tell "no new notice" (an empty
        // string) apart from a notice with some body.
        const qsizetype before = fakes.notices.size();
        click(WindowKind::Register, "按钮EX1_确认注册");
        // Runs the work the confirm click queued, so a notice shown through the event loop is
        // counted before the sizes are compared.
        QCoreApplication::processEvents();
        return fakes.notices.size() > before ? fakes.notices.last().body : QString();
    }

    // Replaces the directory with bytes no store can open.
    void damage(QFile& directory)
    {
        // Truncating and writing seven plain bytes leaves the file at the directory's path, so the
        // program meets it as an existing directory that no store can open, not as a first start.
        QVERIFY(directory.open(QIODevice::WriteOnly | QIODevice::Truncate));
        directory.write("garbage");
        directory.close();
    }

    // A refused registration leaves its window open; closing it and waiting until `WindowFlow` no
    // longer holds it lets the next `registerThroughWindow` click open a new one.
    void finishRegistration()
    {
        WindowFlow::instance().closeWindow(WindowKind::Register);
        QTRY_VERIFY(!WindowFlow::instance().window(WindowKind::Register));
    }
} // namespace

// Drives the real login and registration windows, with notices caught by `env.fakes`, and checks
// what each action shows and leaves on disk in `env`'s folder.
class TestSignInWindows : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { closeAllWindows(); }

    void firstStartCreatesDirectoryAndTellsOnce()
    {
        TestEnvironment env;
        WindowFlow::instance().openWindow(WindowKind::Login);
        // A first start in a fresh folder shows exactly one notice, with no buttons, and creates
        // `DL.edb`.
        QCOMPARE(
            env.fakes.bodies(), QStringList { QStringLiteral("请解压到一个单独文件夹使用，以方便建立读取数据库") });
        QVERIFY(env.fakes.notices.first().buttons.isEmpty());
        QVERIFY(QFile::exists(env.path("DL.edb")));
        closeAllWindows();

        // The second start must add no notice (the count stays 1) and must leave `DL.edb`'s bytes
        // as the first start wrote them.
        QFile file(env.path("DL.edb"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        WindowFlow::instance().openWindow(WindowKind::Login);
        QCOMPARE(env.fakes.notices.size(), 1);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // An installed copy already lives in a folder of its own: its first start says nothing.
    void installedFirstStartIsQuiet()
    {
        TestEnvironment env;
        // In `Installed` mode the same fresh folder still gets `DL.edb`, but no notice at all.
        RunDirectory::set(env.dir.path(), RunDirectory::Mode::Installed);
        WindowFlow::instance().openWindow(WindowKind::Login);
        QVERIFY(QFile::exists(env.path("DL.edb")));
        QVERIFY(env.fakes.notices.isEmpty());
        // Called again without a mode, so the tests that follow do not run as an installed copy.
        RunDirectory::set(env.dir.path());
    }

    // Each window takes the keyboard when it appears: the account box, or the password box when the
    // account is remembered; the registration window's account box; the book's table.
    void windowsTakeTheKeyboard()
    {
        TestEnvironment env;
        WindowFlow& windows = WindowFlow::instance();
        windows.openWindow(WindowKind::Login);
        QTRY_COMPARE(QApplication::focusWidget(), control<EditBox>(WindowKind::Login, kAccountBox));
        click(WindowKind::Login, "按钮EX1_注册");
        QTRY_COMPARE(QApplication::focusWidget(), control<EditBox>(WindowKind::Register, "编辑框EX1_新账户"));
        finishRegistration();
        closeAllWindows();

        // A remembered account makes the next login window start in the password box instead of
        // the account box.
        QVERIFY(Settings::writeRememberedAccount(Settings::path(), true, "abc"));
        windows.openWindow(WindowKind::Login);
        QTRY_COMPARE(QApplication::focusWidget(), control<EditBox>(WindowKind::Login, kPasswordBox));
        closeAllWindows();

        RecordBookWindow* book = openBook();
        QTRY_COMPARE(QApplication::focusWidget(), book->table());
    }

    void registrationAgainstTheDirectory()
    {
        TestEnvironment env;
        WindowFlow::instance().openWindow(WindowKind::Login);
        // A successful registration closes its window and puts the new account into the login
        // window's account box.
        QCOMPARE(registerThroughWindow(env.fakes, "abc", "secret1", "secret1"), QStringLiteral("注册成功"));
        QTRY_VERIFY(!WindowFlow::instance().window(WindowKind::Register));
        auto* login = WindowFlow::instance().windowAs<LoginWindow>(WindowKind::Login);
        QVERIFY(login->isVisible());
        QCOMPARE(login->accountBox()->text(), QStringLiteral("abc"));
        QCOMPARE(registerThroughWindow(env.fakes, "xyz", "secret2", "secret2"), QStringLiteral("注册成功"));
        QTRY_VERIFY(!WindowFlow::instance().window(WindowKind::Register));

        // Exact duplicates are refused, letter case counts.
        QCOMPARE(registerThroughWindow(env.fakes, "xyz", "secret3", "secret3"), QStringLiteral("该账号已经被注册"));
        finishRegistration();
        QCOMPARE(registerThroughWindow(env.fakes, "abc", "secret3", "secret3"), QStringLiteral("该账号已经被注册"));
        QVERIFY(WindowFlow::instance().window(WindowKind::Register)->isVisible());
        finishRegistration();
        QCOMPARE(registerThroughWindow(env.fakes, "Abc", "secret4", "secret4"), QStringLiteral("注册成功"));
        QTRY_VERIFY(!WindowFlow::instance().window(WindowKind::Register));

        // The password is never stored as typed.
        QFile file(env.path("DL.edb"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The raw bytes of `DL.edb` must not hold the typed password, so a plain search for
        // "secret1" fails.
        QVERIFY(!file.readAll().contains("secret1"));
    }

    void registrationRefusalsKeepTheWindowAndTexts()
    {
        TestEnvironment env;
        WindowFlow::instance().openWindow(WindowKind::Login);
        // Twenty-one ASCII letters are 21 bytes, one over the limit; the refusal keeps the window
        // and the typed account.
        QCOMPARE(registerThroughWindow(env.fakes, QString(21, 'a'), "secret1", "secret1"),
            QStringLiteral("账号长度不能超过20个字节"));
        QCOMPARE(control<EditBox>(WindowKind::Register, "编辑框EX1_新账户")->text(), QString(21, 'a'));
        finishRegistration();
        // A slash in the account is refused with the list of forbidden characters.
        QCOMPARE(registerThroughWindow(env.fakes, "a/b", "secret1", "secret1"),
            QStringLiteral("账号不能包含 \\ / : * ? \" < > | 等字符"));
        finishRegistration();
    }

    void registrationIntoUnwritableDirectoryFails()
    {
        TestEnvironment env;
        WindowFlow::instance().openWindow(WindowKind::Login);
        QFile dl(env.path("DL.edb"));
        // With the directory damaged, registration fails with its own message, keeps the window
        // and the typed account, and leaves the damaged bytes as they were.
        damage(dl);
        QCOMPARE(registerThroughWindow(env.fakes, "abc", "secret1", "secret1"),
            QStringLiteral("注册失败：无法写入账户目录"));
        QVERIFY(WindowFlow::instance().window(WindowKind::Register));
        QCOMPARE(control<EditBox>(WindowKind::Register, "编辑框EX1_新账户")->text(), QStringLiteral("abc"));
        QVERIFY(dl.open(QIODevice::ReadOnly));
        QCOMPARE(dl.readAll(), QByteArray("garbage"));
    }

    void signIn_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("succeeds");
        // Accounts match exactly (no case folding, no trimming of a trailing blank), while
        // passwords are compared without case.
        QTest::newRow("exact") << "abc"
                               << "secret1" << true;
        QTest::newRow("account in other case") << "ABC"
                                               << "secret1" << false;
        QTest::newRow("account with trailing blank") << "abc "
                                                     << "secret1" << false;
        // Passwords are not case-sensitive, as the registration window's hint says.
        QTest::newRow("password in capitals") << "abc"
                                              << "SECRET1" << true;
        QTest::newRow("password in mixed case") << "abc"
                                                << "SeCret1" << true;
        QTest::newRow("another password in capitals") << "abc"
                                                      << "SECRET2" << false;
        // One verifier per sign-in: the first record of a name decides.
        QTest::newRow("second record of the same account") << "dup"
                                                           << "second1" << false;
        // Of the two "dup" records only the first one's password works.
        QTest::newRow("first record of the same account") << "dup"
                                                          << "first11" << true;
        // The stored verifier covers all 40 bytes, so the 40-byte password signs in and its first
        // 20 bytes alone do not.
        QTest::newRow("long password signs in whole") << "long" << QString(40, 'p') << true;
        QTest::newRow("long password cut to 20 bytes") << "long" << QString(20, 'p') << false;
        QTest::newRow("empty") << ""
                               << "" << false;
    }
    void signIn()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(bool, succeeds);
        TestEnvironment env;
        WindowFlow::instance().openWindow(WindowKind::Login);
        // Two records of one account, as a directory written by another copy may hold.
        QVERIFY(writeAccounts(
            { { "abc", "secret1" }, { "dup", "first11" }, { "dup", "second1" }, { "long", QByteArray(40, 'p') } }));
        // Drops the first-start notice, so the count at the sign-in click covers that click alone.
        env.fakes.notices.clear();

        typeInto(WindowKind::Login, kAccountBox, account);
        typeInto(WindowKind::Login, kPasswordBox, password);
        click(WindowKind::Login, "按钮EX1_登录");
        // Success and failure each show exactly one notice.
        QCOMPARE(env.fakes.notices.size(), 1);
        const NoticeRequest notice = env.fakes.notices.first();
        if (succeeds) {
            QCOMPARE(notice.body, QStringLiteral("登录成功"));
            // The success notice has button 1 as its default and closes itself after 3000 ms.
            QCOMPARE(notice.defaultButton, 1);
            QCOMPARE(notice.autoCloseMs, 3000);
            QVERIFY(WindowFlow::instance().window(WindowKind::RecordBook));
            auto* book = WindowFlow::instance().windowAs<RecordBookWindow>(WindowKind::RecordBook);
            // The book holds the account as GBK bytes of the typed text; for "abc" these are the
            // three ASCII bytes.
            QCOMPARE(book->account(), Gbk::encode(account));
            // The password now lives in the session alone.
            QCOMPARE(control<EditBox>(WindowKind::Login, kPasswordBox)->text(), QString());
            QTRY_VERIFY(!WindowFlow::instance().window(WindowKind::Login));
            // Each account's data file is the account followed by `data.edb`; for "abc" it is
            // `abcdata.edb`.
            QVERIFY(QFile::exists(env.path(account + "data.edb")));
        } else {
            QCOMPARE(notice.heading, QStringLiteral("告警 :"));
            QCOMPARE(notice.body, QStringLiteral("密码或账户错误"));
            // A failed sign-in keeps the typed account and opens no book.
            QCOMPARE(control<EditBox>(WindowKind::Login, kAccountBox)->text(), account);
            QVERIFY(!WindowFlow::instance().window(WindowKind::RecordBook));
        }
    }

    void enterInPasswordBoxSignsIn()
    {
        TestEnvironment env;
        WindowFlow::instance().openWindow(WindowKind::Login);
        typeInto(WindowKind::Login, kAccountBox, "nobody");
        typeInto(WindowKind::Login, kPasswordBox, "whatever");
        env.fakes.notices.clear();
        // Return in the password box acts as the sign-in button; an unknown account gives the
        // failure notice.
        QTest::keyPress(control<EditBox>(WindowKind::Login, kPasswordBox), Qt::Key_Return);
        QCOMPARE(env.fakes.bodies(), QStringList { QStringLiteral("密码或账户错误") });
    }

    // A second trigger that arrives while sign-in still runs: the key coming up, the second click of a
    // double-click, delivered from inside the notice box or the book window's transition.
    void signInRunsOncePerTrigger_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("fromNotice");
        // Each row pairs the second trigger's kind with when it arrives: from inside the success
        // notice, or queued until the book window's transition.
        QTest::newRow("Enter coming up, inside the notice") << "enter up" << true;
        QTest::newRow("Enter going down, inside the notice") << "enter down" << true;
        QTest::newRow("second click, inside the notice") << "click" << true;
        QTest::newRow("second click, during the book's transition") << "click" << false;
        QTest::newRow("Enter coming up, during the book's transition") << "enter up" << false;
    }
    void signInRunsOncePerTrigger()
    {
        QFETCH(QString, second);
        QFETCH(bool, fromNotice);
        TestEnvironment env;
        WindowFlow& windows = WindowFlow::instance();
        windows.openWindow(WindowKind::Login);
        QVERIFY(writeAccounts({ { "abc", "zq9secret" } }));
        typeInto(WindowKind::Login, kAccountBox, "abc");
        typeInto(WindowKind::Login, kPasswordBox, "zq9secret");
        env.fakes.notices.clear();

        // `QPointer`s, because sign-in closes the login window and its boxes; `trigger` then finds
        // them null and fails instead of touching freed widgets.
        QPointer<EditBox> password = control<EditBox>(WindowKind::Login, kPasswordBox);
        QPointer<QAbstractButton> signInButton = control<QAbstractButton>(WindowKind::Login, "按钮EX1_登录");
        // Captures `second` and the pointers by value, so the lambda stays valid when it is called
        // later from the fake or the timer.
        const auto trigger = [=] {
            QVERIFY(password && signInButton);
            if (second == "click") {
                QTest::mouseClick(signInButton, Qt::LeftButton);
            } else if (second == "enter down") {
                QTest::keyPress(password, Qt::Key_Return);
            } else {
                QTest::keyRelease(password, Qt::Key_Return);
            }
        };
        bool triggered = false;
        if (fromNotice) {
            // The fake calls this while sign-in is still showing its success notice; `triggered`
            // limits it to one extra trigger, even if that trigger raises a notice of its own.
            env.fakes.onNotice = [&](const NoticeRequest&) {
                if (!triggered) {
                    triggered = true;
                    trigger();
                }
            };
        } else {
            // Waits in the queue until the book window's transition lets events through.
            QTimer::singleShot(0, [&] {
                triggered = true;
                trigger();
            });
        }
        // The first trigger starts sign-in; everything after it checks that the second trigger
        // added nothing.
        QTest::keyPress(password, Qt::Key_Return);
        // Proves the second trigger really arrived during sign-in; without it the test would pass
        // without testing anything.
        QVERIFY(triggered);

        // One success notice only: the second trigger ran no second sign-in.
        QCOMPARE(env.fakes.bodies(), QStringList { QStringLiteral("登录成功") });
        QTRY_VERIFY(!windows.window(WindowKind::Login));
        QVERIFY(windows.window(WindowKind::RecordBook));
        QCOMPARE(windows.windowAs<RecordBookWindow>(WindowKind::RecordBook)->account(), QByteArray("abc"));
        QVERIFY(QFile::exists(env.path("abcdata.edb")));
        // A sign-in with an empty account would create a file named just `data.edb`; its absence
        // shows that no second sign-in ran after the boxes were cleared.
        QVERIFY(!QFile::exists(env.path("data.edb")));
    }

    // "Secret12" typed at registration is "secret12": eight stars, and the account signs in with either form.
    void registrationTakesCapitalsAsSmallLetters_data()
    {
        QTest::addColumn<QString>("signIn");
        QTest::newRow("as registered") << "Secret12";
        QTest::newRow("small letters") << "secret12";
    }
    void registrationTakesCapitalsAsSmallLetters()
    {
        QFETCH(QString, signIn);
        TestEnvironment env;
        WindowFlow::instance().openWindow(WindowKind::Login);
        click(WindowKind::Login, "按钮EX1_注册");
        typeInto(WindowKind::Register, "编辑框EX1_新账户", "abc");
        for (const char* box : { "编辑框EX_密码", "编辑框EX3_确认密码" }) {
            typeInto(WindowKind::Register, box, "Secret12");
            // Eight typed characters show as eight stars, while the text is stored in small
            // letters.
            QCOMPARE(control<EditBox>(WindowKind::Register, box)->displayText(), QStringLiteral("********"));
            QCOMPARE(control<EditBox>(WindowKind::Register, box)->text(), QStringLiteral("secret12"));
        }
        env.fakes.notices.clear();
        click(WindowKind::Register, "按钮EX1_确认注册");
        QCOMPARE(env.fakes.bodies(), QStringList { QStringLiteral("注册成功") });
        QTRY_VERIFY(!WindowFlow::instance().window(WindowKind::Register));

        env.fakes.notices.clear();
        // Only the password is typed: the successful registration has already put "abc" into the
        // account box.
        typeInto(WindowKind::Login, kPasswordBox, signIn);
        click(WindowKind::Login, "按钮EX1_登录");
        QCOMPARE(env.fakes.bodies(), QStringList { QStringLiteral("登录成功") });
        QVERIFY(WindowFlow::instance().window(WindowKind::RecordBook));
    }

    // One press of Enter, down and up, in any of the three boxes registers once.
    void enterRegistersOnce_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("account") << "编辑框EX1_新账户";
        QTest::newRow("password") << "编辑框EX_密码";
        QTest::newRow("confirmation") << "编辑框EX3_确认密码";
    }
    void enterRegistersOnce()
    {
        QFETCH(QString, box);
        TestEnvironment env;
        WindowFlow::instance().openWindow(WindowKind::Login);
        click(WindowKind::Login, "按钮EX1_注册");
        control<EditBox>(WindowKind::Register, "编辑框EX1_新账户")->setText("abc");
        control<EditBox>(WindowKind::Register, "编辑框EX_密码")->setText("zq9secret");
        control<EditBox>(WindowKind::Register, "编辑框EX3_确认密码")->setText("zq9secret");
        env.fakes.notices.clear();
        // Guarded, because the registration window and this box close when registration succeeds.
        QPointer<EditBox> edit = control<EditBox>(WindowKind::Register, box.toUtf8().constData());
        // A second press arrives while the notice is up.
        bool again = false;
        // Presses Return once more while the success notice is up; `again` stops a loop if that
        // press raised a further notice.
        env.fakes.onNotice = [&](const NoticeRequest&) {
            if (!again && edit) {
                again = true;
                QTest::keyClick(edit, Qt::Key_Return);
            }
        };
        QTest::keyClick(edit, Qt::Key_Return);
        // Confirms the second press was sent; otherwise the single notice would prove nothing.
        QVERIFY(again);
        QCOMPARE(env.fakes.bodies(), QStringList { QStringLiteral("注册成功") });
        QTRY_VERIFY(!WindowFlow::instance().window(WindowKind::Register));
        // After registering, the login window is shown again with the new account filled in.
        QVERIFY(WindowFlow::instance().window(WindowKind::Login)->isVisible());
        QCOMPARE(control<EditBox>(WindowKind::Login, kAccountBox)->text(), QStringLiteral("abc"));
        // Checked again after the wait above, so no late notice from the second press arrived
        // while the window closed.
        QCOMPARE(env.fakes.bodies(), QStringList { QStringLiteral("注册成功") });
    }

    void damagedDirectoryIsReported()
    {
        TestEnvironment env;
        WindowFlow::instance().openWindow(WindowKind::Login);
        QFile dl(env.path("DL.edb"));
        // The same damage as in the registration test; here sign-in reports that the directory
        // cannot be opened.
        damage(dl);
        env.fakes.notices.clear();
        typeInto(WindowKind::Login, kAccountBox, "abc");
        typeInto(WindowKind::Login, kPasswordBox, "secret1");
        click(WindowKind::Login, "按钮EX1_登录");
        QCOMPARE(env.fakes.bodies(), QStringList { QStringLiteral("账户目录无法打开，可能已损坏或正被使用") });
    }

    // A FIFO planted under a name the program reads or locks is refused at once: nothing hangs.
    void plantedFifoNeverHangs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("notices");
        // The first two names make sign-in report the directory; a FIFO in place of the settings
        // still lets sign-in succeed.
        QTest::newRow("as the directory's lock")
            << "DL.edb.lock" << QStringList { QStringLiteral("账户目录无法打开，可能已损坏或正被使用") };
        QTest::newRow("as the directory")
            << "DL.edb" << QStringList { QStringLiteral("账户目录无法打开，可能已损坏或正被使用") };
        // The settings are read with their defaults, and never written.
        QTest::newRow("as the settings") << QString::fromUtf8("M配置.ini")
                                         << QStringList { QStringLiteral("登录成功") };
    }
    void plantedFifoNeverHangs()
    {
        // Skips the test where `mkfifo` and `alarm` are not available.
        SKIP_WITHOUT_POSIX();
        QFETCH(QString, name);
        QFETCH(QStringList, notices);
        TestEnvironment env;
        ::alarm(60); // a blocked open would otherwise hang here for good
        QVERIFY(writeAccounts({ { "abc", "secret1" } }));
        // `mkfifo` fails when the name already exists, so any file `writeAccounts` made there is
        // removed first.
        QFile::remove(env.path(name));
        QCOMPARE(::mkfifo(QFile::encodeName(env.path(name)).constData(), 0600), 0);
        WindowFlow::instance().openWindow(WindowKind::Login);
        // Opening the login window with the FIFO in place shows no notice; the expected notices
        // come only from the sign-in click.
        QCOMPARE(env.fakes.notices.size(), 0);
        QVERIFY(!control<QCheckBox>(WindowKind::Login, "选择框EX1")->isChecked());
        typeInto(WindowKind::Login, kAccountBox, "abc");
        typeInto(WindowKind::Login, kPasswordBox, "secret1");
        // Ticking remember asks the program to write settings, which the settings row expects it
        // never to do.
        control<QCheckBox>(WindowKind::Login, "选择框EX1")->setChecked(true);
        click(WindowKind::Login, "按钮EX1_登录");
        ::alarm(0);
        QCOMPARE(env.fakes.bodies(), notices);
        // The name must still not be a regular file: the program did not replace the FIFO with a
        // file.
        QVERIFY(!QFileInfo(env.path(name)).isFile());
    }

    void rememberedAccountAcrossStarts()
    {
        TestEnvironment env;
        WindowFlow::instance().openWindow(WindowKind::Login);
        QVERIFY(writeAccounts({ { "abc", "secret1" } }));

        // Each sign-in closes every window afterwards, so the next `openWindow` acts as a fresh
        // start that reads the settings file.
        auto signInAs = [](bool remember) {
            typeInto(WindowKind::Login, kAccountBox, "abc");
            typeInto(WindowKind::Login, kPasswordBox, "secret1");
            control<QCheckBox>(WindowKind::Login, "选择框EX1")->setChecked(remember);
            click(WindowKind::Login, "按钮EX1_登录");
            QTRY_VERIFY(!WindowFlow::instance().window(WindowKind::Login));
            closeAllWindows();
        };
        signInAs(true);
        QFile ini(env.path("M配置.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray written = ini.readAll();
        // The settings are GBK text with CRLF line ends, and the remember section comes before the
        // account section.
        QVERIFY(written.contains(Gbk::encode(QStringLiteral("[是否保存]\r\n是否保存=是\r\n"))));
        QVERIFY(written.indexOf(Gbk::encode(QStringLiteral("[是否保存]")))
            < written.indexOf(Gbk::encode(QStringLiteral("[账号]\r\n账号=abc\r\n"))));
        ini.close();

        WindowFlow::instance().openWindow(WindowKind::Login);
        QCOMPARE(control<EditBox>(WindowKind::Login, kAccountBox)->text(), QStringLiteral("abc"));
        QVERIFY(control<QCheckBox>(WindowKind::Login, "选择框EX1")->isChecked());
        // Signing in with remember unticked changes what the next start shows.
        signInAs(false);

        WindowFlow::instance().openWindow(WindowKind::Login);
        // The next start shows an empty account and an unticked box, yet the account line stays in
        // the file: unticking hides the account, it does not erase it.
        QCOMPARE(control<EditBox>(WindowKind::Login, kAccountBox)->text(), QString());
        QVERIFY(!control<QCheckBox>(WindowKind::Login, "选择框EX1")->isChecked());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains(Gbk::encode(QStringLiteral("账号=abc"))));
    }
};

// `QTEST_MAIN` creates the application and runs each private slot in order, with `cleanup` after
// each one.
QTEST_MAIN(TestSignInWindows)
#include "TestSignInWindows.moc"
