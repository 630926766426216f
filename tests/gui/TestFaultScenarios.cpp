// SPDX-License-Identifier: GPL-3.0-or-later

#include "accounts/PasswordChange.h"
#include "core/FileLock.h"
#include "core/Gbk.h"
#include "core/Settings.h"
#include "gui/LoginWindow.h"
#include "gui/NewPasswordBox.h"
#include "gui/RecordBookWindow.h"
#include "gui/RecordTableView.h"
#include "store/PersonalStore.h"
#include "widgets/EditBox.h"

#include "support/Bytes.h"
#include "support/FaultyDisk.h"
#include "support/PosixOnly.h"
#include "support/TestEnvironment.h"
#include "support/WindowTestHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    const QByteArray kLoginPassword = "login-pw-51c3"; // as registration keeps it: no capital letter
    const QByteArray kRecordPassword = "rec-Pw-9e27aa";

    // Registers "abc" and signs in through the login window; the book opens in hiding mode.
    RecordBookWindow* signInAsAbc()
    {
        WindowFlow& windows = WindowFlow::instance();
        // The account list is written before the login window opens; if it cannot be written, the
        // function returns null, and every caller checks for that with QVERIFY.
        if (!writeAccounts({ { "abc", kLoginPassword } })) {
            return nullptr;
        }
        windows.openWindow(WindowKind::Login);
        typeInto(WindowKind::Login, "编辑框EX_账户", "abc");
        typeInto(WindowKind::Login, "编辑框EX_密码", QString::fromLatin1(kLoginPassword));
        click(WindowKind::Login, "按钮EX1_登录");
        // qFail only records the failure and does not return, so the book lookup below still runs
        // and may yield null.
        if (!QTest::qWaitFor([&windows] { return !windows.window(WindowKind::Login); })) {
            QTest::qFail("the login window did not close", __FILE__, __LINE__);
        }
        // The login closing is taken as success; the caller gets whatever book window WindowFlow
        // now holds.
        return windows.windowAs<RecordBookWindow>(WindowKind::RecordBook);
    }

    QPushButton* button(RecordBookWindow* book, const char* name)
    {
        // findChild returns null when no button has that object name, so a renamed button shows up
        // as a crash at the click.
        return book->findChild<QPushButton*>(QString::fromUtf8(name));
    }

    void showPasswords(RecordBookWindow* book)
    {
        auto* box = book->findChild<QCheckBox*>(QStringLiteral("选择框EX1显示密码"));
        // The box is clicked only while it is checked, so a second call leaves it unchecked as
        // well; the click lands 8 pixels from the left edge at half height.
        if (box->isChecked()) {
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        }
    }

    void addRow(RecordBookWindow* book, const QByteArray& tag)
    {
        QTest::mouseClick(button(book, "按钮EX1新建"), Qt::LeftButton);
        const int r = book->table()->rowCount();
        // Each of columns 2 to 9 gets the tag plus its column number: tag "first" gives "first2"
        // through "first9", which is why reload expects values such as "first2".
        for (int c = 2; c <= 9; ++c) {
            book->table()->setCellText(r, c, tag + QByteArray::number(c));
        }
        // Column 4 is then overwritten with the record password plus the tag, so the secret
        // differs from row to row.
        book->table()->setCellText(r, 4, kRecordPassword + tag);
    }

    // Answers the confirmation, then reads the box that follows.
    QString save(TestEnvironment& env, RecordBookWindow* book)
    {
        // The first answer confirms the save and the second dismisses the result box; any extra
        // question, such as unread rows or a changed file, uses up answers meant for later boxes.
        env.fakes.answers = { 1, 1 };
        const qsizetype before = env.fakes.notices.size();
        QTest::mouseClick(button(book, "按钮EX1保存"), Qt::LeftButton);
        // The body is returned only when exactly two new boxes appeared. A third box means a
        // question came in between, and the caller then sees "<no box>" instead of a misleading
        // result.
        return env.fakes.notices.size() == before + 2 ? env.fakes.notices.last().body : QStringLiteral("<no box>");
    }

    // Clears the table and reads the store back; returns column 2 of every row.
    QList<Text> reload(TestEnvironment& env, RecordBookWindow* book)
    {
        // The one queued answer goes to the question 清除所有 asks; the answer lists in the tests
        // below put the read's own question second.
        env.fakes.answers = { 1 };
        QTest::mouseClick(button(book, "按钮EX1清除所有"), Qt::LeftButton);
        QTest::mouseClick(button(book, "按钮EX1读取"), Qt::LeftButton);
        QList<Text> rows;
        // The table's rows are numbered from 1 up to and including rowCount.
        for (int r = 1; r <= book->table()->rowCount(); ++r) {
            rows.append(book->table()->getCellText(r, 2));
        }
        return rows;
    }

    // Signs in, shows the passwords and saves one row; `book` is set only when all of it worked.
    void openBookWithSavedRow(TestEnvironment& env, const QByteArray& tag, RecordBookWindow*& book)
    {
        RecordBookWindow* opened = signInAsAbc();
        // QVERIFY and QCOMPARE return from this void function when they fail, so `book` keeps the
        // null the caller gave it and the caller's QVERIFY(book) stops the test.
        QVERIFY(opened);
        showPasswords(opened);
        addRow(opened, tag);
        QCOMPARE(save(env, opened), QStringLiteral("保存成功"));
        book = opened;
    }

    // The text ends with a newline because a reason follows it: callers match it as a prefix, and
    // notARegularFile appends "不是普通文件" to it.
    const QString kSaveFailed = QStringLiteral("保存失败，已保存的内容没有改动\n");
    // The question shown when the file on disk is not the one this copy last read or wrote;
    // several tests check that cancelling it leaves the file's bytes unchanged.
    const QString kChangedQuestion
        = QStringLiteral("数据文件在读取之后已被另一个程序修改，保存会覆盖那些修改。是否继续保存？");
} // namespace

// Each slot builds its own TestEnvironment, drives a signed-in book into one disk or store
// failure, then checks both the notice texts and what is left on disk.
class TestFaultScenarios : public QObject
{
    Q_OBJECT
private slots:
    // Closes every window after each test so that the next test's sign-in starts with no book
    // open.
    void cleanup() { closeAllWindows(); }

    void fullDiskDuringSave()
    {
        TestEnvironment env;
        const QString runDir = env.path("disk");
        QVERIFY(QDir().mkpath(runDir));
        // SmallDisk mounts a small tmpfs on runDir; when it reports not ok, the test is skipped
        // instead of failing.
        SmallDisk disk(runDir);
        if (!disk.ok()) {
            QSKIP("mounting a small tmpfs needs root and permission to mount");
        }
        // Points the program's files at the small disk, so the store written by the first save
        // lives there.
        RunDirectory::set(runDir);
        RecordBookWindow* book = nullptr;
        openBookWithSavedRow(env, "first", book);
        QVERIFY(book);

        // Fill the disk, then try to save a bigger book.
        QFile filler(runDir + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        // Writes 4096-byte blocks until a write or flush comes up short, which leaves the disk
        // full.
        while (filler.write(block) == block.size() && filler.flush()) { }
        filler.close();
        // Forty extra rows, each with 1000 bytes in column 7, make the next save need roughly 40
        // KB that the full disk no longer has.
        for (int i = 0; i < 40; ++i) {
            addRow(book, "more");
            book->table()->setCellText(book->table()->rowCount(), 7, QByteArray(1000, 'x'));
        }
        const QString failed = save(env, book);
        QVERIFY2(failed.startsWith(kSaveFailed), qPrintable(failed));

        QVERIFY(filler.remove());
        // With the space freed, only "first2" comes back: the failed save left the store exactly
        // as the first save wrote it.
        QCOMPARE(reload(env, book), QList<Text> { "first2" });
    }

    void readOnlyRunDirectory()
    {
        TestEnvironment env;
        RecordBookWindow* book = nullptr;
        openBookWithSavedRow(env, "kept", book);
        QVERIFY(book);
        addRow(book, "lost");
        {
            // The inner block ends readOnly's lifetime before the reload below, so only the save
            // and the export run against the read-only folder.
            ReadOnlyFolder readOnly(env.dir.path());
            if (!readOnly.ok()) {
                QSKIP("cannot make a folder read-only here");
            }
            QVERIFY(save(env, book).startsWith(kSaveFailed));

            // The faked file dialog returns out.txt; the export must fail without leaving even an
            // empty file there.
            env.fakes.exportChoices = { env.path("out.txt") };
            QTest::mouseClick(button(book, "按钮EX1导出账号密码"), Qt::LeftButton);
            QCOMPARE(env.fakes.notices.last().body, QStringLiteral("导出失败：无法写入该文件"));
            QVERIFY(!QFile::exists(env.path("out.txt")));
        }
        // Only "kept2" is read back: the "lost" row never reached the store.
        QCOMPARE(reload(env, book), QList<Text> { "kept2" });
    }

    void readOnlyRunDirectoryDuringRegistration()
    {
        TestEnvironment env;
        WindowFlow::instance().openWindow(WindowKind::Login);
        ReadOnlyFolder readOnly(env.dir.path());
        if (!readOnly.ok()) {
            QSKIP("cannot make a folder read-only here");
        }
        // The folder is read-only before 注册 is clicked, so the new account's files cannot be
        // written.
        click(WindowKind::Login, "按钮EX1_注册");
        control<EditBox>(WindowKind::Register, "编辑框EX1_新账户")->setText("abc");
        control<EditBox>(WindowKind::Register, "编辑框EX_密码")->setText("secret1");
        control<EditBox>(WindowKind::Register, "编辑框EX3_确认密码")->setText("secret1");
        env.fakes.notices.clear();
        click(WindowKind::Register, "按钮EX1_确认注册");
        // Exactly one box, the failure, appears, and the register window stays open for another
        // try.
        QCOMPARE(env.fakes.bodies(), QStringList { QStringLiteral("注册失败：无法写入账户目录") });
        QVERIFY(WindowFlow::instance().window(WindowKind::Register));
    }

    void storeReplacedByGarbageBetweenSaves()
    {
        TestEnvironment env;
        RecordBookWindow* book = nullptr;
        openBookWithSavedRow(env, "one", book);
        QVERIFY(book);
        QFile store(env.path("abcdata.edb"));
        // The store's bytes are replaced by 500 bytes of 0x5a, so the file is no longer the one
        // this copy last wrote.
        QVERIFY(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
        store.write(QByteArray(500, '\x5a'));
        store.close();

        // Not the store this copy last wrote: the save asks first, and cancelling writes nothing.
        env.fakes.answers = { 1, 2 };
        env.fakes.notices.clear();
        QTest::mouseClick(button(book, "按钮EX1保存"), Qt::LeftButton);
        QCOMPARE(env.fakes.notices.size(), 2);
        QCOMPARE(env.fakes.notices.last().body, kChangedQuestion);
        QVERIFY(store.open(QIODevice::ReadOnly));
        // Cancelling left the replacement bytes exactly as they were.
        QCOMPARE(store.readAll(), QByteArray(500, '\x5a'));
        store.close();
        // 1 answers the question of 清除所有 and 3 picks the third button of the read failure's
        // question.
        env.fakes.answers = { 1, 3 };
        QTest::mouseClick(button(book, "按钮EX1清除所有"), Qt::LeftButton);
        QTest::mouseClick(button(book, "按钮EX1读取"), Qt::LeftButton);
        QVERIFY(env.fakes.notices.last().body.startsWith(QStringLiteral("读取失败：\n数据文件已损坏\n")));
    }

    void lockLeftByAKilledCopy()
    {
        SKIP_WITHOUT_POSIX();
        TestEnvironment env;
        RecordBookWindow* book = nullptr;
        openBookWithSavedRow(env, "before", book);
        QVERIFY(book);

        // Another copy opens the store and is killed while it holds it.
        const pid_t child = ::fork();
        if (child == 0) {
            FileLock other(env.path("abcdata.edb"));
            if (other.lock(0) == FileLock::Result::Locked) {
                ::raise(SIGKILL);
            }
            ::_exit(1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        // The stale lock file from the dead process is still there when the book saves.
        QVERIFY(QFile::exists(env.path("abcdata.edb.lock")));

        addRow(book, "after");
        // The save still goes through, and both rows read back, so a lock file whose holder is
        // gone does not block the store.
        QCOMPARE(save(env, book), QStringLiteral("保存成功"));
        QCOMPARE(reload(env, book), (QList<Text> { "before2", "after2" }));
    }

    // Two copies signed in as the same user: the second copy's save is never lost without a word.
    void anotherCopySavedSinceTheLoad()
    {
        SKIP_WITHOUT_POSIX();
        TestEnvironment env;
        RecordBookWindow* book = nullptr;
        openBookWithSavedRow(env, "mine", book);
        QVERIFY(book);
        // Reading the store first makes the book's known version match the file, so the later
        // question can come only from the child's write.
        reload(env, book);

        // The other copy, a process of its own, reads the store, adds a row and saves.
        const pid_t child = ::fork();
        if (child == 0) {
            PersonalStore other;
            int rows = 0;
            QList<Text> tags;
            // The child's exit status is 0 only if open, load and save all succeed; the parent
            // checks it before relying on the file.
            const bool ok
                = other.open(env.dir.path(), "abc", SecureBytes::fromByteArray(kLoginPassword)) == StoreError::None
                && other.load([&rows](int n) { rows = n; },
                       [&tags](const PersonalStore::Values& values) { tags << values[0].toByteArray(); })
                    == StoreError::None;
            tags << "theirs";
            const auto valuesOf = [&tags](int i, PersonalStore::Values& values) { values[0] = tags.at(i); };
            ::_exit(ok && other.save(int(tags.size()), 64, valuesOf, false) == StoreError::None ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // Takes a snapshot of the child's store, so the check after the cancelled save can prove
        // that not a byte changed.
        const QByteArray theirs = readBytes(env.path("abcdata.edb"));

        addRow(book, "later");
        // 1 confirms the save and 2 picks 取消保存 at the changed-file question.
        env.fakes.answers = { 1, 2 };
        env.fakes.notices.clear();
        QTest::mouseClick(button(book, "按钮EX1保存"), Qt::LeftButton);
        QCOMPARE(env.fakes.notices.size(), 2);
        QCOMPARE(env.fakes.notices.last().heading, QStringLiteral("提示"));
        QCOMPARE(env.fakes.notices.last().body, kChangedQuestion);
        QCOMPARE(
            env.fakes.notices.last().buttons, (QStringList { QStringLiteral("继续保存"), QStringLiteral("取消保存") }));
        QCOMPARE(readBytes(env.path("abcdata.edb")), theirs);

        // Asked again, the user goes on: the table replaces the store.
        env.fakes.answers = { 1, 1 };
        QTest::mouseClick(button(book, "按钮EX1保存"), Qt::LeftButton);
        QCOMPARE(env.fakes.notices.last().body, QStringLiteral("保存成功"));
        // The table replaced the store, so the child's "theirs" row is gone.
        QCOMPARE(reload(env, book), (QList<Text> { "mine2", "later2" }));
        // Saved here last: the next save asks nothing.
        QCOMPARE(save(env, book), QStringLiteral("保存成功"));
    }

    // Another copy changed the login password: 保存 asks for the new one (a wrong one is told so and asked
    // for again), then asks the two-copies question, and the rows are sealed under the new password only.
    void passwordChangedElsewhereAsksForTheNewOne()
    {
        TestEnvironment env;
        RecordBookWindow* book = nullptr;
        openBookWithSavedRow(env, "mine", book);
        QVERIFY(book);
        const Text newPassword = "newpass77";
        // The password is changed on disk behind the open book, as another copy would do it.
        QVERIFY(PasswordChange::change(env.dir.path(), "abc", kLoginPassword, newPassword, newPassword).succeeded());
        addRow(book, "later");

        // The old password goes first and must be refused, then the new one is typed.
        QStringList typed { QString::fromLatin1(kLoginPassword), QString::fromLatin1(newPassword) };
        // The password box runs modally inside the click below, which blocks the test; this timer
        // fires every 20 ms inside that loop, types the next queued entry into the active box and
        // confirms it.
        QTimer answerer;
        answerer.setInterval(20);
        connect(&answerer, &QTimer::timeout, this, [&typed] {
            auto* box = qobject_cast<NewPasswordBox*>(QApplication::activeModalWidget());
            if (box && !typed.isEmpty()) {
                QTest::keyClicks(box->passwordBox(), typed.takeFirst());
                QTest::mouseClick(box->confirmButton(), Qt::LeftButton);
            }
        });
        answerer.start();
        env.fakes.answers = { 1, 1, 1, 1 };
        env.fakes.notices.clear();
        QTest::mouseClick(button(book, "按钮EX1保存"), Qt::LeftButton);
        answerer.stop();
        // Both entries were used up, so the password box was shown twice.
        QVERIFY(typed.isEmpty());
        QStringList bodies;
        for (const NoticeRequest& notice : env.fakes.notices) {
            bodies << notice.body;
        }
        // The first body is skipped; after it come the refusal of the old password, the
        // changed-file question and the result.
        QCOMPARE(bodies.mid(1),
            (QStringList { QStringLiteral("密码或账户错误"), kChangedQuestion, QStringLiteral("保存成功") }));
        QCOMPARE(reload(env, book), (QList<Text> { "mine2", "later2" }));
        PersonalStore withOld;
        QCOMPARE(
            withOld.open(env.dir.path(), "abc", SecureBytes::fromByteArray(kLoginPassword)), StoreError::WrongPassword);
    }

    // A store busy while the book opens: the book says why, knows no version of it, and its first save
    // asks before it replaces what another copy wrote.
    void busyAtSignInThenSaveAsks()
    {
        SKIP_WITHOUT_POSIX();
        TestEnvironment env;
        {
            PersonalStore other;
            QCOMPARE(other.open(env.dir.path(), "abc", SecureBytes::fromByteArray(kLoginPassword)), StoreError::None);
            // Creates a one-row store holding "theirs" before any window opens.
            QCOMPARE(other.save(
                         1, 6, [](int, PersonalStore::Values& v) { v[0] = "theirs"; }, false),
                StoreError::None);
        }
        const QByteArray theirs = readBytes(env.path("abcdata.edb"));
        const pid_t holder = ::fork();
        // The holder keeps the store's lock for 6 seconds, and exits 0 only if it got the lock.
        if (holder == 0) {
            FileLock lock(env.path("abcdata.edb"));
            const bool locked = lock.lock(0) == FileLock::Result::Locked;
            ::usleep(6000 * 1000);
            ::_exit(locked ? 0 : 1);
        }
        // The 300 ms wait gives the child time to take the lock before the sign-in tries to read
        // the store.
        QTest::qWait(300);
        RecordBookWindow* book = signInAsAbc();
        QVERIFY(book);
        // The read failure comes before 登录成功: the sign-in still succeeds with an empty table.
        QCOMPARE(env.fakes.notices.first().heading, QStringLiteral("告警 :"));
        QCOMPARE(env.fakes.notices.first().body, QStringLiteral("读取失败：\n数据文件正被另一个程序使用"));
        QCOMPARE(env.fakes.notices.at(1).body, QStringLiteral("登录成功"));
        int status = 0;
        // waitpid blocks until the holder's 6 seconds are over, so the lock is released before the
        // save below.
        QCOMPARE(::waitpid(holder, &status, 0), holder);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        showPasswords(book);
        addRow(book, "mine");
        // Their row was never read here: 仍然保存, 确认保存, then 取消保存 at the question.
        env.fakes.answers = { 2, 1, 2 };
        env.fakes.notices.clear();
        QTest::mouseClick(button(book, "按钮EX1保存"), Qt::LeftButton);
        QCOMPARE(env.fakes.bodies(),
            (QStringList { QStringLiteral("数据文件中有 1 行尚未读取。保存会用表中的 1 行替换它们。"),
                QStringLiteral("保存后会删除覆盖以前所有的内容，保存目前表内内容，是否保存？"), kChangedQuestion }));
        QCOMPARE(readBytes(env.path("abcdata.edb")), theirs);
        // Nothing was written, and reading now shows only the other copy's row.
        QCOMPARE(reload(env, book), (QList<Text> { "theirs" }));
    }

    // A FIFO, or a folder, under the store's or its lock's name: load and save say so at once.
    void notARegularFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fifo");
        // Each row puts a FIFO or a folder under the store's name or under its lock's name.
        QTest::newRow("FIFO in place of the store") << "abcdata.edb" << true;
        QTest::newRow("FIFO as the lock") << "abcdata.edb.lock" << true;
        QTest::newRow("folder as the lock") << "abcdata.edb.lock" << false;
    }
    void notARegularFile()
    {
        SKIP_WITHOUT_POSIX();
        QFETCH(QString, name);
        QFETCH(bool, fifo);
        TestEnvironment env;
        RecordBookWindow* book = nullptr;
        openBookWithSavedRow(env, "one", book);
        QVERIFY(book);
        ::alarm(60); // a blocked open would otherwise hang here for good
        // The regular file is removed first, so that mkfifo or mkdir can take its name.
        QFile::remove(env.path(name));
        QVERIFY(fifo ? ::mkfifo(QFile::encodeName(env.path(name)).constData(), 0600) == 0
                     : QDir(env.dir.path()).mkdir(name));
        addRow(book, "two");
        // The save fails at once with the reason appended to the usual failure text.
        QCOMPARE(save(env, book), kSaveFailed + QStringLiteral("不是普通文件"));
        reload(env, book);
        QCOMPARE(env.fakes.notices.last().body, QStringLiteral("读取失败：\n不是普通文件"));
        // Only a FIFO is offered to the import; the folder row skips this step.
        if (fifo) {
            env.fakes.importChoices = { env.path(name) };
            QTest::mouseClick(button(book, "按钮EX1导入账号密码"), Qt::LeftButton);
            QCOMPARE(env.fakes.notices.last().body, QStringLiteral("导入失败：不是普通文件"));
        }
        ::alarm(0);
        // The FIFO or folder is still in place: no step replaced it with a regular file.
        QVERIFY(!QFileInfo(env.path(name)).isFile());
    }

    // A store that cannot be opened is never a dead end: 读取 offers the newest earlier version that opens,
    // or a fresh start with the unreadable file kept under a dated name.
    void unreadableStoreHasAWayOut_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("answer");
        // 1 picks 读取较早版本 and 2 picks 改名后从空表开始.
        QTest::newRow("another password's, earlier version")
            << "password" << QStringLiteral("密码无法打开数据文件") << 1;
        QTest::newRow("flipped salt byte, earlier version") << "salt" << QStringLiteral("数据文件已损坏") << 1;
        QTest::newRow("truncated, set aside") << "truncated" << QStringLiteral("数据文件已损坏") << 2;
        QTest::newRow("another password's, set aside") << "password" << QStringLiteral("密码无法打开数据文件") << 2;
    }
    void unreadableStoreHasAWayOut()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        QFETCH(int, answer);
        TestEnvironment env;
        RecordBookWindow* book = nullptr;
        openBookWithSavedRow(env, "one", book);
        QVERIFY(book);
        addRow(book, "two");
        // The second save makes the first one an earlier version, whose rows contain "one2" only.
        QCOMPARE(save(env, book), QStringLiteral("保存成功"));
        const QString path = env.path("abcdata.edb");
        QByteArray bytes = readBytes(path);
        // Open alone leaves a file in the temporary folder, sealed under another password; its
        // bytes are then written over abc's store.
        if (damage == "password") {
            QTemporaryDir elsewhere;
            PersonalStore other;
            QCOMPARE(
                other.open(elsewhere.path(), "abc", SecureBytes::fromByteArray("another password")), StoreError::None);
            bytes = readBytes(elsewhere.filePath("abcdata.edb"));
        } else if (damage == "salt") {
            // Flips the lowest bit of byte 40 and keeps the length.
            bytes[40] = char(bytes.at(40) ^ 1);
        } else {
            // Drops the last 7 bytes.
            bytes.chop(7);
        }
        QVERIFY(writeBytes(path, bytes));

        // 1 answers 清除所有, `answer` is the choice at the read's question, and the last 1 covers a
        // box that may follow.
        env.fakes.answers = { 1, answer, 1 };
        env.fakes.notices.clear();
        QTest::mouseClick(button(book, "按钮EX1清除所有"), Qt::LeftButton);
        QTest::mouseClick(button(book, "按钮EX1读取"), Qt::LeftButton);
        // Box 0 is the question of 清除所有, so the read's question is box 1.
        const NoticeRequest question = env.fakes.notices.at(1);
        QCOMPARE(question.heading, QStringLiteral("提示"));
        QVERIFY2(question.body.startsWith(QStringLiteral("读取失败：\n") + reason + QStringLiteral("\n可以读取 ")),
            qPrintable(question.body));
        QVERIFY(question.body.endsWith(
            QStringLiteral("保存的较早版本；也可以把这个数据文件改名留存，从空表开始。不会删除任何文件。")));
        QCOMPARE(question.buttons,
            (QStringList {
                QStringLiteral("读取较早版本"), QStringLiteral("改名后从空表开始"), QStringLiteral("取消") }));
        QList<Text> rows;
        for (int r = 1; r <= book->table()->rowCount(); ++r) {
            rows.append(book->table()->getCellText(r, 2));
        }
        if (answer == 1) {
            QCOMPARE(rows, (QList<Text> { "one2" })); // the store as the save before the last left it
            // Loading the earlier version shows no further box.
            QCOMPARE(env.fakes.notices.size(), 2);
        } else {
            QVERIFY(rows.isEmpty());
            const QString notice = env.fakes.notices.last().body;
            QVERIFY2(
                notice.startsWith(QStringLiteral("原数据文件已改名为 abcdata.edb.unreadable-")), qPrintable(notice));
            QVERIFY(notice.endsWith(QStringLiteral("，现在从空表开始")));
            // For a notice "原数据文件已改名为 abcdata.edb.unreadable-X，现在从空表开始", the text after the first
            // space is cut at the first "，", leaving "abcdata.edb.unreadable-X".
            const QString aside = notice.section(QLatin1Char(' '), 1, 1).section(QStringLiteral("，"), 0, 0);
            // The renamed file holds the damaged bytes unchanged.
            QCOMPARE(readBytes(env.path(aside)), bytes);
        }
        // Nothing was deleted, and the next save goes through without a question.
        addRow(book, "three");
        QCOMPARE(save(env, book), QStringLiteral("保存成功"));
        // After this save the previous file is kept as ".1"; when an earlier version was loaded,
        // ".1" holds the damaged bytes, so nothing was deleted.
        QVERIFY(QFile::exists(path + ".1"));
        if (answer == 1) {
            QCOMPARE(readBytes(path + ".1"), bytes);
        }
    }

    // Bob's store, under the same password, copied over abc's: not loaded as hers, and never overwritten
    // without a question.
    void storeOfAnotherAccount()
    {
        TestEnvironment env;
        RecordBookWindow* book = nullptr;
        openBookWithSavedRow(env, "mine", book);
        QVERIFY(book);
        {
            PersonalStore bob;
            // A second account, "bob", gets a store sealed under the same password as abc's.
            QCOMPARE(bob.open(env.dir.path(), "bob", SecureBytes::fromByteArray(kLoginPassword)), StoreError::None);
            QCOMPARE(bob.save(
                         1, 5, [](int, PersonalStore::Values& v) { v[0] = "bob's"; }, false),
                StoreError::None);
        }
        const QByteArray bobs = readBytes(env.path("bobdata.edb"));
        // bob's store is copied over abc's, so the password alone cannot tell them apart.
        QVERIFY(writeBytes(env.path("abcdata.edb"), bobs));

        // 1 answers 清除所有 and 3 picks 取消 at the read's question.
        env.fakes.answers = { 1, 3 }; // 取消
        env.fakes.notices.clear();
        QTest::mouseClick(button(book, "按钮EX1清除所有"), Qt::LeftButton);
        QTest::mouseClick(button(book, "按钮EX1读取"), Qt::LeftButton);
        QVERIFY(env.fakes.notices.at(1).body.startsWith(QStringLiteral("读取失败：\n数据文件不属于该账户\n")));
        // Nothing from the other account's store was loaded into the table.
        QCOMPARE(book->table()->rowCount(), 0);
        addRow(book, "later");
        // 1 confirms the save and 2 picks 取消保存, so the copied file must stay as it is.
        env.fakes.answers = { 1, 2 };
        env.fakes.notices.clear();
        QTest::mouseClick(button(book, "按钮EX1保存"), Qt::LeftButton);
        QCOMPARE(env.fakes.notices.last().body, kChangedQuestion);
        QCOMPARE(readBytes(env.path("abcdata.edb")), bobs);
    }

    // After a whole session no password is found in any file but the encrypted stores.
    void noSecretOutsideTheStores()
    {
        // The start time is set one second early, so that files written in the same second as the
        // start still count as new.
        const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
        {
            TestEnvironment env;
            RecordBookWindow* book = nullptr;
            openBookWithSavedRow(env, "x", book);
            QVERIFY(book);
            reload(env, book);
            closeAllWindows();

            // Hidden files and subfolders are included, so every file the session wrote is read.
            QDirIterator it(env.dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            int scanned = 0;
            while (it.hasNext()) {
                const QString path = it.next();
                QFile f(path);
                QVERIFY(f.open(QIODevice::ReadOnly));
                const QByteArray bytes = f.readAll();
                QVERIFY2(!bytes.contains(kLoginPassword), qPrintable(path));
                QVERIFY2(!bytes.contains(kRecordPassword), qPrintable(path));
                ++scanned;
            }
            QVERIFY(scanned >= 3); // the directory, the store, the settings
        }
        QDirIterator tmp(QDir::tempPath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (tmp.hasNext()) {
            const QString path = tmp.next();
            const QFileInfo info(path);
            // Files older than the start or larger than 1 MiB are skipped, and so are files that
            // cannot be opened.
            if (info.lastModified() < start || info.size() > (1 << 20)) {
                continue;
            }
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = f.readAll();
                QVERIFY2(!bytes.contains(kLoginPassword) && !bytes.contains(kRecordPassword), qPrintable(path));
            }
        }
    }
};

// Creates the application object that the window tests need, then runs every slot in order.
QTEST_MAIN(TestFaultScenarios)
#include "TestFaultScenarios.moc"
