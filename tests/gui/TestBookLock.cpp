// SPDX-License-Identifier: GPL-3.0-or-later

// Lock when away and the change of the login password, through the real book window, boxes and dialogs.
#include "accounts/AccountOperations.h"
#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "core/Gbk.h"
#include "gui/ChangePasswordDialog.h"
#include "gui/FindBar.h"
#include "gui/RecordBookWindow.h"
#include "gui/RecordTableView.h"
#include "gui/UnlockBox.h"
#include "store/PersonalStore.h"
#include "widgets/EditBox.h"
#include "widgets/IdleWatcher.h"
#include "widgets/SecretClipboard.h"
#include "widgets/TitleBar.h"

#include "support/FreedMemory.h"
#include "support/TestEnvironment.h"
#include "support/WindowTestHelpers.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace
{
    // openBook() signs in as abc with this password; the account is registered with it here.
    const QString kPassword = QStringLiteral("login secret");
    const QString kQuestion = QStringLiteral("表格中有尚未保存的修改，是否保存后再关闭？");

    QPushButton* button(QWidget* window, const char* name)
    {
        return window->findChild<QPushButton*>(QString::fromUtf8(name));
    }

    RecordBookWindow* registerAndOpenBook()
    {
        AccountOperations::prepareAccountDirectory();
        const Text password = Gbk::encode(kPassword);
        const auto registered = AccountOperations::registerAccount("abc", password, password);
        if (!registered.succeeded()) {
            qWarning("registration failed: %s", qPrintable(registered.message));
            return nullptr;
        }
        return openBook();
    }

    // Adds rows with the book's button and fills their fields ("<tag><column>").
    void addFilledRows(RecordBookWindow* book, const QStringList& tags)
    {
        RecordTableView* view = book->table();
        for (const QString& tag : tags) {
            QTest::mouseClick(button(book, "按钮EX1新建"), Qt::LeftButton);
            for (int c = 2; c <= 9; ++c) {
                view->setCellText(view->rowCount(), c, Gbk::encode(tag + QString::number(c)));
            }
        }
    }

    void save(RecordBookWindow* book, TestEnvironment& env)
    {
        env.fakes.answers = { 1, 1 };
        QTest::mouseClick(button(book, "按钮EX1保存"), Qt::LeftButton);
        QCOMPARE(env.fakes.notices.last().body, QStringLiteral("保存成功"));
    }

    // A book signed in, passwords shown, with these rows saved.
    RecordBookWindow* openBookWithSavedRows(TestEnvironment& env, const QStringList& tags)
    {
        RecordBookWindow* book = registerAndOpenBook();
        if (book) {
            setHiding(book, false);
            addFilledRows(book, tags);
            save(book, env);
        }
        return book;
    }

    QList<Text> column(RecordBookWindow* book, int c)
    {
        QList<Text> cells;
        for (int r = 1; r <= book->table()->rowCount(); ++r) {
            cells.append(book->table()->getCellText(r, c));
        }
        return cells;
    }

    void typeAndUnlock(UnlockBox* box, const QString& password, bool byEnter)
    {
        box->passwordBox()->setFocus();
        QTest::keyClicks(box->passwordBox(), password);
        if (byEnter) {
            QTest::keyClick(box->passwordBox(), Qt::Key_Return);
        } else {
            QTest::mouseClick(box->unlockButton(), Qt::LeftButton);
        }
    }

    // Runs each step on the change-password dialog's next showing (the book shows it again after a refusal).
    class DialogDriver
    {
    public:
        using Step = std::function<void(ChangePasswordDialog*)>;
        explicit DialogDriver(QList<Step> steps)
            : m_steps(std::move(steps))
        {
            m_timer.setInterval(5);
            QObject::connect(&m_timer, &QTimer::timeout, [this] {
                auto* dialog = qobject_cast<ChangePasswordDialog*>(QApplication::activeModalWidget());
                if (!dialog || !dialog->isVisible()) {
                    return;
                }
                if (m_steps.isEmpty()) {
                    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton); // an extra showing
                    ++m_extra;
                    return;
                }
                m_steps.takeFirst()(dialog);
            });
            m_timer.start();
        }
        int extraShowings() const { return m_extra; }
        bool done() const { return m_steps.isEmpty(); }

    private:
        QList<Step> m_steps;
        QTimer m_timer;
        int m_extra = 0;
    };

    void fillDialog(ChangePasswordDialog* dialog, const QString& old, const QString& fresh, const QString& again)
    {
        for (auto [box, text] : { std::pair { dialog->oldPasswordBox(), old },
                 std::pair { dialog->newPasswordBox(), fresh }, std::pair { dialog->confirmationBox(), again } }) {
            box->setFocus();
            box->clear();
            QTest::keyClicks(box, text);
        }
    }

    // Every text screen readers can reach from this interface down: names, values, descriptions.
    void collectTexts(QAccessibleInterface* node, QStringList& texts, int depth = 0)
    {
        if (!node || depth > 12) {
            return;
        }
        for (const QAccessible::Text kind : { QAccessible::Name, QAccessible::Value, QAccessible::Description }) {
            texts.append(node->text(kind));
        }
        for (int i = 0; i < node->childCount(); ++i) {
            collectTexts(node->child(i), texts, depth + 1);
        }
    }

    bool reachesAnyOf(RecordBookWindow* book, const QStringList& cells)
    {
        QStringList texts;
        collectTexts(QAccessible::queryAccessibleInterface(book), texts);
        return std::any_of(texts.cbegin(), texts.cend(), [&cells](const QString& text) {
            return std::any_of(
                cells.cbegin(), cells.cend(), [&text](const QString& cell) { return text.contains(cell); });
        });
    }

    bool bookIsGone()
    {
        return QTest::qWaitFor([] { return !WindowFlow::instance().window(WindowKind::RecordBook); }, 2000);
    }
} // namespace

class TestBookLock : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { closeAllWindows(); }

    // Without unsaved rows the lock drops the rows and the key; the right password brings the book back
    // exactly as it was, in either hiding mode. A wrong one is answered as at sign-in.
    void lockDropsSavedRowsAndUnlockBringsThemBack_data()
    {
        QTest::addColumn<bool>("hiding");
        QTest::addColumn<bool>("byEnter");
        QTest::addColumn<QString>("typed"); // the login password, in any case
        QTest::newRow("passwords shown, 解锁 clicked") << false << false << kPassword;
        QTest::newRow("passwords hidden, Enter, capitals") << true << true << kPassword.toUpper();
    }
    void lockDropsSavedRowsAndUnlockBringsThemBack()
    {
        QFETCH(bool, hiding);
        QFETCH(bool, byEnter);
        QFETCH(QString, typed);
        TestEnvironment env;
        RecordBookWindow* book
            = openBookWithSavedRows(env, { QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙") });
        QVERIFY(book);
        setHiding(book, hiding);
        const QList<Text> passwords = column(book, 4);
        const QList<Text> accounts = column(book, 3);
        QCOMPARE(passwords.size(), 3);
        QVERIFY(!book->hasUnsavedChanges());
        book->secretClipboard()->copy(QStringLiteral("甲3"));

        book->lockBook();
        QVERIFY(book->isLocked());
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        QCOMPARE(book->table()->rowCount(), 0);
        QPointer<QLabel> cover = book->findChild<QLabel*>(QStringLiteral("锁定遮盖"));
        QVERIFY(cover && cover->isVisible());
        QVERIFY(cover->geometry().contains(book->table()->geometry()));
        UnlockBox* box = book->unlockBox();
        QVERIFY(box && box->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), box);
        QCOMPARE(box->windowTitle(), QStringLiteral("已锁定，请输入登录密码"));
        QCOMPARE(box->unlockButton()->text(), QStringLiteral("解锁"));
        QCOMPARE(box->closeButton()->text(), QStringLiteral("关闭"));
        QVERIFY(book->idleWatcher()->isPaused());

        typeAndUnlock(box, QStringLiteral("wrong secret"), byEnter);
        QCOMPARE(env.fakes.notices.last().heading, QStringLiteral("告警 :"));
        QCOMPARE(env.fakes.notices.last().body, QStringLiteral("密码或账户错误"));
        QVERIFY(book->isLocked());
        QCOMPARE(book->table()->rowCount(), 0);
        QVERIFY(box->passwordBox()->text().isEmpty());

        typeAndUnlock(box, typed, byEnter);
        QVERIFY(!book->isLocked());
        QVERIFY(!cover);
        QTRY_VERIFY(!book->unlockBox());
        QCOMPARE(column(book, 3), accounts);
        QCOMPARE(column(book, 4), passwords);
        QCOMPARE(shownText(book->table(), 1, 4), hiding ? QStringLiteral("***********") : QStringLiteral("甲4"));
        QVERIFY(!book->hasUnsavedChanges());
        QVERIFY(!book->idleWatcher()->isPaused());
        // The session goes on: a save finds its key and the version it knows.
        setHiding(book, false);
        save(book, env);
    }

    // Rows kept for an undo are rows too: a lock that drops the rows drops them, and an undo after the
    // unlock has nothing to bring back.
    void lockDropsTheRowsKeptForUndo()
    {
        TestEnvironment env;
        RecordBookWindow* book = registerAndOpenBook();
        QVERIFY(book);
        setHiding(book, false);
        addFilledRows(book, { QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙") });
        book->table()->setRowSelected(2, true);
        QTest::mouseClick(button(book, "按钮EX1删除该行"), Qt::LeftButton);
        QCOMPARE(book->table()->rowCount(), 2);
        save(book, env);

        book->lockBook();
        QCOMPARE(book->table()->rowCount(), 0);
        typeAndUnlock(book->unlockBox(), kPassword, true);
        QVERIFY(!book->isLocked());
        QCOMPARE(book->table()->rowCount(), 2);
        QTest::keyClick(book, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(book->table()->rowCount(), 2);
        QVERIFY(!book->hasUnsavedChanges());
    }

    // Rows that cannot be read back leave the book locked, saying why, rather than show an empty table as
    // the book; the right password later brings them back, and "关闭" closes without a question.
    void unreadableRowsKeepTheBookLocked_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::newRow("a folder in its place") << false;
        QTest::newRow("store gone") << true;
    }
    void unreadableRowsKeepTheBookLocked()
    {
        QFETCH(bool, missing);
        TestEnvironment env;
        RecordBookWindow* book = openBookWithSavedRows(env, { QStringLiteral("甲"), QStringLiteral("乙") });
        QVERIFY(book);
        book->lockBook();
        QCOMPARE(book->table()->rowCount(), 0);
        const QString store = PersonalStore::pathFor(env.dir.path(), "abc");
        QVERIFY(QFile::rename(store, store + ".away"));
        if (!missing) {
            QVERIFY(QDir().mkdir(store)); // a folder where the store was: it cannot be read
        }

        typeAndUnlock(book->unlockBox(), kPassword, true);
        QCOMPARE(env.fakes.notices.last().heading, QStringLiteral("告警 :"));
        QVERIFY2(env.fakes.notices.last().body.startsWith(QStringLiteral("读取失败：\n")),
            qPrintable(env.fakes.notices.last().body));
        QVERIFY(book->isLocked());
        QCOMPARE(book->table()->rowCount(), 0);

        QVERIFY(missing ? !QFile::exists(store) : QDir().rmdir(store)); // no empty store was made
        QVERIFY(QFile::rename(store + ".away", store));
        typeAndUnlock(book->unlockBox(), kPassword, false);
        QVERIFY(!book->isLocked());
        QCOMPARE(book->table()->rowCount(), 2);
        QVERIFY(!book->hasUnsavedChanges());
    }

    // Unsaved rows, or rows marked for deletion, stay in memory under the cover, and come back as they were.
    void lockKeepsRowsThatWouldBeLost_data()
    {
        QTest::addColumn<QString>("why");
        QTest::newRow("unsaved row") << QStringLiteral("unsaved");
        QTest::newRow("marked row") << QStringLiteral("marked");
        QTest::newRow("a dialog open") << QStringLiteral("dialog");
    }
    void lockKeepsRowsThatWouldBeLost()
    {
        QFETCH(QString, why);
        const bool unsaved = why == QStringLiteral("unsaved");
        TestEnvironment env;
        RecordBookWindow* book = registerAndOpenBook();
        QVERIFY(book);
        setHiding(book, false);
        addFilledRows(book, { QStringLiteral("甲"), QStringLiteral("乙") });
        if (unsaved) {
            save(book, env);
            addFilledRows(book, { QStringLiteral("丙") });
        } else {
            save(book, env);
            book->table()->setRowSelected(2, why == QStringLiteral("marked"));
        }
        // A dialog a command waits on (a file dialog, say): it takes no input while the book is locked.
        QDialog dialog(book);
        dialog.setWindowModality(Qt::ApplicationModal);
        if (why == QStringLiteral("dialog")) {
            dialog.show();
        }
        const QList<Text> accounts = column(book, 3);
        book->lockBook();
        QVERIFY(book->isLocked());
        QCOMPARE(column(book, 3), accounts);
        QCOMPARE(QApplication::activeModalWidget(), book->unlockBox());
        typeAndUnlock(book->unlockBox(), kPassword, true);
        QVERIFY(!book->isLocked());
        QCOMPARE(column(book, 3), accounts);
        QCOMPARE(book->hasUnsavedChanges(), unsaved);
        QCOMPARE(book->table()->isRowSelected(2), why == QStringLiteral("marked"));
    }

    // "关闭" goes on as closing the book does: without unsaved rows it closes, with them it asks first.
    void closeFromTheLock_data()
    {
        QTest::addColumn<bool>("unsaved");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("closes");
        QTest::newRow("nothing unsaved") << false << QList<int>() << true;
        QTest::newRow("unsaved, 取消") << true << QList<int> { 3 } << false;
        QTest::newRow("unsaved, 不保存") << true << QList<int> { 2 } << true;
        QTest::newRow("unsaved, 保存") << true << QList<int> { 1, 1, 1 } << true;
    }
    void closeFromTheLock()
    {
        QFETCH(bool, unsaved);
        QFETCH(QList<int>, answers);
        QFETCH(bool, closes);
        TestEnvironment env;
        RecordBookWindow* book = registerAndOpenBook();
        QVERIFY(book);
        setHiding(book, false);
        addFilledRows(book, { QStringLiteral("甲") });
        if (!unsaved) {
            save(book, env);
        }
        book->lockBook();
        env.fakes.notices.clear();
        env.fakes.answers = answers;
        QTest::mouseClick(book->unlockBox()->closeButton(), Qt::LeftButton);
        QCOMPARE(env.fakes.bodies().count(kQuestion), unsaved ? 1 : 0);
        if (!closes) {
            QVERIFY(!bookIsGone());
            QVERIFY(book->isLocked() && book->unlockBox()->isVisible());
            return;
        }
        QVERIFY(bookIsGone());
        if (answers.value(0) == 1) {
            QVERIFY(env.fakes.bodies().contains(QStringLiteral("保存成功")));
        }
    }

    // The masked box shows screen readers its mask only; the boxes and buttons are named by their captions.
    void unlockBoxIsReadable()
    {
        TestEnvironment env;
        RecordBookWindow* book = registerAndOpenBook();
        QVERIFY(book);
        book->lockBook();
        UnlockBox* box = book->unlockBox();
        QTest::keyClicks(box->passwordBox(), QStringLiteral("abc123"));
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(box->passwordBox());
        QVERIFY(field);
        QCOMPARE(field->text(QAccessible::Name), QStringLiteral("登录密码"));
        QVERIFY(!field->text(QAccessible::Value).contains(QStringLiteral("abc123")));
        QVERIFY(field->state().passwordEdit);
        QCOMPARE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name),
            QStringLiteral("已锁定，请输入登录密码"));
        QCOMPARE(QAccessible::queryAccessibleInterface(box->unlockButton())->text(QAccessible::Name),
            QStringLiteral("解锁"));
        // Esc neither unlocks nor closes.
        QTest::keyClick(box->passwordBox(), Qt::Key_Escape);
        QVERIFY(box->isVisible() && book->isLocked());
    }

    // 修改密码 through its dialog: a refused change shows why and the dialog again with its texts; the right
    // old password changes it, and the session goes on under the new one.
    void changePasswordThroughTheDialog_data()
    {
        QTest::addColumn<QStringList>("first"); // old, new, confirmation of the first try
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong old password") << QStringList { "wrong pw1", "newpass9", "newpass9" }
                                            << QStringLiteral("告警 :") << QStringLiteral("旧密码错误");
        QTest::newRow("new one too short") << QStringList { kPassword, "abc12", "abc12" } << QStringLiteral("提示 :")
                                           << QStringLiteral("密码长度不能小于6位数");
        // The new boxes take a capital as its small letter, as at registration: "ABCpw" is "abcpw".
        QTest::newRow("capitals as small letters") << QStringList { kPassword, "ABCpw",
            "ABCpw" } << QStringLiteral("提示 :") << QStringLiteral("密码长度不能小于6位数");
        QTest::newRow("confirmation differs") << QStringList { kPassword, "newpass9", "newpass8" }
                                              << QStringLiteral("提示 :") << QStringLiteral("两次输入的密码不相同");
    }
    void changePasswordThroughTheDialog()
    {
        QFETCH(QStringList, first);
        QFETCH(QString, heading);
        QFETCH(QString, message);
        TestEnvironment env;
        RecordBookWindow* book = openBookWithSavedRows(env, { QStringLiteral("甲"), QStringLiteral("乙") });
        QVERIFY(book);
        env.fakes.notices.clear();
        QStringList keptTexts;
        DialogDriver driver({
            [&](ChangePasswordDialog* dialog) {
                fillDialog(dialog, first.at(0), first.at(1), first.at(2));
                QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
            },
            [&](ChangePasswordDialog* dialog) {
                keptTexts = QStringList { dialog->oldPasswordBox()->text(), dialog->newPasswordBox()->text() };
                fillDialog(dialog, kPassword, QStringLiteral("newpass9"), QStringLiteral("newpass9"));
                QTest::keyClick(dialog->confirmationBox(), Qt::Key_Return); // Enter confirms
            },
        });
        QTest::mouseClick(button(book, "按钮EX1修改密码"), Qt::LeftButton);
        QVERIFY(driver.done());
        QCOMPARE(driver.extraShowings(), 0);
        QCOMPARE(env.fakes.notices.size(), 2);
        QCOMPARE(env.fakes.notices.at(0).heading, heading);
        QCOMPARE(env.fakes.notices.at(0).body, message);
        QCOMPARE(keptTexts.value(0), first.at(0));
        QCOMPARE(keptTexts.value(1), first.at(1).toLower());
        QCOMPARE(env.fakes.notices.at(1).body, QStringLiteral("密码修改成功"));

        // The session saves under the new password; the next sign-in takes only the new one.
        addFilledRows(book, { QStringLiteral("丙") });
        save(book, env);
        closeAllWindows();
        QCOMPARE(AccountOperations::signIn("abc", Gbk::encode(kPassword), nullptr).message,
            QStringLiteral("密码或账户错误"));
        Session session;
        QVERIFY(AccountOperations::signIn("abc", "newpass9", &session).succeeded());
        int rows = 0;
        QCOMPARE(session.store.load([](int) {}, [&rows](const PersonalStore::Values&) { ++rows; }), StoreError::None);
        QCOMPARE(rows, 3);
    }

    // A store another copy wrote since the book last read it stays unknown across an unlock or a change of
    // password: the book's next save still asks before it overwrites that copy's rows.
    void anotherCopysRowsStillAsk_data()
    {
        QTest::addColumn<bool>("change");
        QTest::newRow("lock and unlock") << false;
        QTest::newRow("change of password") << true;
    }
    void anotherCopysRowsStillAsk()
    {
        QFETCH(bool, change);
        TestEnvironment env;
        RecordBookWindow* book = registerAndOpenBook();
        QVERIFY(book);
        {
            Session other = AccountOperations::openSession("abc", SecureBytes::fromByteArray(bookPassword()));
            QCOMPARE(other.store.save(
                         1, 5, [](int, PersonalStore::Values& values) { values[1] = "other"; }, false),
                StoreError::None);
        }
        QString password = kPassword;
        if (change) {
            password = QStringLiteral("newpass9");
            DialogDriver driver({ [](ChangePasswordDialog* dialog) {
                fillDialog(dialog, kPassword, QStringLiteral("newpass9"), QStringLiteral("newpass9"));
                QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
            } });
            QTest::mouseClick(button(book, "按钮EX1修改密码"), Qt::LeftButton);
            QCOMPARE(env.fakes.notices.last().body, QStringLiteral("密码修改成功"));
        } else {
            book->lockBook();
            typeAndUnlock(book->unlockBox(), kPassword, true);
            QVERIFY(!book->isLocked());
        }
        setHiding(book, false);
        addFilledRows(book, { QStringLiteral("甲") });
        // The other copy's row was never read here: 仍然保存, 确认保存, then 取消保存 at the question.
        env.fakes.answers = { 2, 1, 2 };
        QTest::mouseClick(button(book, "按钮EX1保存"), Qt::LeftButton);
        QCOMPARE(env.fakes.notices.value(env.fakes.notices.size() - 3).body,
            QStringLiteral("数据文件中有 1 行尚未读取。保存会用表中的 1 行替换它们。"));
        QCOMPARE(env.fakes.notices.last().body,
            QStringLiteral("数据文件在读取之后已被另一个程序修改，保存会覆盖那些修改。是否继续保存？"));
        closeAllWindows();
        Session session;
        QVERIFY(AccountOperations::signIn("abc", Gbk::encode(password), &session).succeeded());
        QList<Text> rows;
        session.store.load(
            [](int) {}, [&rows](const PersonalStore::Values& values) { rows << values[1].toByteArray(); });
        QCOMPARE(rows, QList<Text> { "other" });
    }

    // Not case-sensitive: the old password is checked with its capitals folded, and the new boxes show a star
    // for each capital taken as its small letter; the account then signs in with either case.
    void changePasswordFoldsCapitals()
    {
        TestEnvironment env;
        RecordBookWindow* book = registerAndOpenBook();
        QVERIFY(book);
        QStringList shown;
        DialogDriver driver({
            [&](ChangePasswordDialog* dialog) {
                fillDialog(dialog, kPassword.toUpper(), QStringLiteral("NewPass9"), QStringLiteral("newpass9"));
                shown = QStringList { dialog->newPasswordBox()->displayText(), dialog->newPasswordBox()->text() };
                QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
            },
        });
        QTest::mouseClick(button(book, "按钮EX1修改密码"), Qt::LeftButton);
        QVERIFY(driver.done());
        QCOMPARE(shown, (QStringList { QStringLiteral("********"), QStringLiteral("newpass9") }));
        QCOMPARE(env.fakes.bodies(), QStringList { QStringLiteral("密码修改成功") });
        closeAllWindows();
        QVERIFY(AccountOperations::signIn("abc", "NEWPASS9", nullptr).succeeded());
        QVERIFY(AccountOperations::signIn("abc", "newpass9", nullptr).succeeded());
    }

    // 取消, Esc and the close control leave everything as it was.
    void changePasswordCancelled()
    {
        TestEnvironment env;
        RecordBookWindow* book = registerAndOpenBook();
        QVERIFY(book);
        DialogDriver driver({
            [](ChangePasswordDialog* dialog) {
                fillDialog(dialog, kPassword, QStringLiteral("newpass9"), QStringLiteral("newpass9"));
                QTest::keyClick(dialog->newPasswordBox(), Qt::Key_Escape);
            },
        });
        QTest::mouseClick(button(book, "按钮EX1修改密码"), Qt::LeftButton);
        QVERIFY(driver.done());
        QVERIFY(env.fakes.notices.isEmpty());
        QVERIFY(AccountOperations::signIn("abc", Gbk::encode(kPassword), nullptr).succeeded());
    }

    // The setting "锁定分钟" decides the idle time; left alone for it, the book locks by itself.
    void lockDelayComesFromTheSettings_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<qint64>("timeout");
        QTest::newRow("default ten minutes") << QByteArray() << qint64(600000);
        QTest::newRow("never") << Gbk::encode(QStringLiteral("[安全]\r\n锁定分钟=0\r\n")) << qint64(0);
        QTest::newRow("a fraction") << Gbk::encode(QStringLiteral("[安全]\r\n锁定分钟=0.005\r\n")) << qint64(300);
    }
    void lockDelayComesFromTheSettings()
    {
        QFETCH(QByteArray, ini);
        QFETCH(qint64, timeout);
        TestEnvironment env;
        if (!ini.isEmpty()) {
            QFile file(env.path(QStringLiteral("M配置.ini")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(ini);
        }
        RecordBookWindow* book = registerAndOpenBook();
        QVERIFY(book);
        QCOMPARE(book->idleWatcher()->timeout(), timeout);
        if (timeout > 0 && timeout < 1000) {
            QTRY_VERIFY_WITH_TIMEOUT(book->isLocked(), 10000);
        }
    }

    // A locked book does nothing, whoever asks: its controls pressed through the accessibility interface, its
    // commands called from a queued event, its keys. No file is written or read, no box or dialog opens, no row
    // changes; after the unlock the same press exports.
    void lockedBookRefusesEveryCommand_data()
    {
        QTest::addColumn<bool>("unsaved");
        QTest::newRow("rows kept under the lock") << true;
        QTest::newRow("rows dropped by the lock") << false;
    }
    void lockedBookRefusesEveryCommand()
    {
        QFETCH(bool, unsaved);
        TestEnvironment env;
        RecordBookWindow* book = openBookWithSavedRows(env, { QStringLiteral("甲"), QStringLiteral("乙") });
        QVERIFY(book);
        if (unsaved) {
            addFilledRows(book, { QStringLiteral("丙") });
        }
        const QString imported = env.path(QStringLiteral("in.txt"));
        QFile in(imported);
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write("a--b--c--d--e--f--g--h--");
        in.close();
        const QString exported = env.path(QStringLiteral("out.txt"));
        const int rows = book->table()->rowCount();
        const QList<Text> accounts = column(book, 3);

        book->lockBook();
        QVERIFY(book->isLocked());
        env.fakes.notices.clear();
        env.fakes.exportChoices = QStringList(20, exported);
        env.fakes.importChoices = QStringList(20, imported);
        int dialogs = 0;
        QTimer closer; // a dialog a command would open (修改密码, 生成密码) is counted and closed
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, [&dialogs, book] {
            for (QDialog* dialog : book->findChildren<QDialog*>()) {
                if (dialog->isVisible() && dialog != book->unlockBox()) {
                    ++dialogs;
                    dialog->reject();
                }
            }
        });
        closer.start();

        // Every control of the window but the title bar's, through the accessibility interface.
        int pressed = 0;
        for (QAbstractButton* control : book->findChildren<QAbstractButton*>()) {
            if (control->window() != book || book->titleBar()->isAncestorOf(control)) {
                continue;
            }
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(control);
            QVERIFY(node && node->actionInterface());
            // Its press and toggle even where it offers none: the action itself must refuse.
            QStringList actions = node->actionInterface()->actionNames();
            actions << QAccessibleActionInterface::pressAction() << QAccessibleActionInterface::toggleAction();
            for (const QString& action : std::as_const(actions)) {
                node->actionInterface()->doAction(action);
            }
            ++pressed;
        }
        QVERIFY(pressed >= 9);
        // The commands themselves, from a queued event.
        bool ran = false;
        QTimer::singleShot(0, book, [&ran, book] {
            book->exportAccounts();
            book->importAccounts();
            book->loadRecordBook();
            book->saveRecordBook();
            book->clearRecordBook();
            book->table()->setRowSelected(1, true);
            book->deleteSelectedRecords();
            book->table()->setRowSelected(1, false);
            book->addRecordRow();
            book->sortByColumn(3);
            book->copyCellText(1, 3);
            book->openRecordAddress(1, RecordBook::ButtonColumn);
            book->checkPasswords();
            book->generatePassword(1);
            book->changePassword();
            book->showRowMenu(1, RecordBook::PasswordColumn);
            book->toggleRowSelection(2, 2);
            book->findBar()->open();
            ran = true;
        });
        QTRY_VERIFY(ran);
        for (const QKeySequence& keys : { QKeySequence(QKeySequence::Undo), QKeySequence(QKeySequence::Find),
                 QKeySequence(Qt::CTRL | Qt::Key_3) }) {
            QTest::keySequence(book, keys);
        }
        QTest::qWait(50);

        QVERIFY2(env.fakes.notices.isEmpty(), qPrintable(env.fakes.bodies().join(QLatin1Char('|'))));
        QVERIFY(env.fakes.dialogDirectories.isEmpty()); // no file dialog was asked for
        QCOMPARE(dialogs, 0);
        QVERIFY(!QFile::exists(exported));
        QCOMPARE(book->table()->rowCount(), unsaved ? rows : 0);
        QCOMPARE(book->table()->recordModel()->selectedRowCount(), 0);
        QVERIFY(!book->findBar()->isVisible());
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        QVERIFY(book->isLocked() && book->unlockBox()->isVisible());

        typeAndUnlock(book->unlockBox(), kPassword, true);
        QVERIFY(!book->isLocked());
        QCOMPARE(column(book, 3), unsaved ? accounts : accounts.first(2));
        env.fakes.exportChoices = { exported };
        env.fakes.answers = { 1 };
        QAccessibleInterface* exportButton = QAccessible::queryAccessibleInterface(button(book, "按钮EX1导出账号密码"));
        exportButton->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(QFile::exists(exported));
    }

    // The locked table shows screen readers no row and no cell, also when the rows stay in memory; after the
    // unlock the cells are there again.
    void lockedTableShowsScreenReadersNoCell()
    {
        TestEnvironment env;
        RecordBookWindow* book = registerAndOpenBook();
        QVERIFY(book);
        setHiding(book, false);
        addFilledRows(book, { QStringLiteral("甲"), QStringLiteral("乙") }); // unsaved: kept under the lock
        const QStringList cells { QStringLiteral("甲3"), QStringLiteral("乙4"), QStringLiteral("甲9") };

        // Nothing asked of the table before: without a screen reader running, Qt's offscreen platform tells
        // the accessibility layer of no reset, so cells it made before would stay as they were made.
        book->lockBook();
        QVERIFY(book->isLocked());
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(book->table());
        QVERIFY(table && table->tableInterface());
        QCOMPARE(table->tableInterface()->rowCount(), 0);
        QVERIFY(!table->tableInterface()->cellAt(0, 2));
        QVERIFY(table->state().invisible);
        for (const QString& cell : cells) {
            QVERIFY2(!reachesAnyOf(book, { cell }), qPrintable(cell));
        }
        QCOMPARE(book->table()->rowCount(), 2); // still in memory

        // The same walk reaches the cells once the book is unlocked.
        typeAndUnlock(book->unlockBox(), kPassword, true);
        QVERIFY(!book->isLocked());
        QCOMPARE(table->tableInterface()->rowCount(), 2);
        QAccessibleInterface* cell = table->tableInterface()->cellAt(0, 2);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("甲3"));
        for (const QString& text : cells) {
            QVERIFY2(reachesAnyOf(book, { text }), qPrintable(text));
        }
        QVERIFY(book->hasUnsavedChanges());
    }

    // The unlocked book shows the rows where it showed them, whether the lock kept or dropped them.
    void unlockKeepsTheScrollPosition_data()
    {
        QTest::addColumn<bool>("unsaved");
        QTest::newRow("rows kept") << true;
        QTest::newRow("rows dropped") << false;
    }
    void unlockKeepsTheScrollPosition()
    {
        QFETCH(bool, unsaved);
        TestEnvironment env;
        RecordBookWindow* book = registerAndOpenBook();
        QVERIFY(book);
        setHiding(book, false);
        for (int i = 0; i < 60; ++i) {
            QTest::mouseClick(button(book, "按钮EX1新建"), Qt::LeftButton);
        }
        save(book, env);
        if (unsaved) {
            QTest::mouseClick(button(book, "按钮EX1新建"), Qt::LeftButton);
        }
        const int rows = book->table()->rowCount();
        book->table()->scrollToRow(40);
        const int scroll = book->table()->verticalScrollBar()->value();
        QVERIFY(scroll > 0);
        book->lockBook();
        QCOMPARE(book->table()->rowCount(), unsaved ? rows : 0);
        typeAndUnlock(book->unlockBox(), kPassword, true);
        QVERIFY(!book->isLocked());
        QCOMPARE(book->table()->rowCount(), rows);
        QCOMPARE(book->table()->verticalScrollBar()->value(), scroll);
    }

    // A lock that drops the rows leaves none of their text in the memory it frees: not the rows, not the
    // passwords hiding mode keeps, not the copy on the clipboard.
    void lockLeavesNoRowTextInFreedMemory_data()
    {
        QTest::addColumn<bool>("hiding");
        QTest::newRow("passwords shown") << false;
        QTest::newRow("passwords hidden") << true;
    }
    void lockLeavesNoRowTextInFreedMemory()
    {
        if (!FreedMemory::isAvailable()) {
            QSKIP("the freed memory is searched through glibc's allocator, without AddressSanitizer");
        }
        QFETCH(bool, hiding);
        // From here on every freed block is cleared: the copies this test reads and lets go before the search
        // cannot come back in a block that the lock frees.
        FreedMemory::clean();
        TestEnvironment env;
        RecordBookWindow* book = registerAndOpenBook();
        QVERIFY(book);
        setHiding(book, false);
        addFilledRows(
            book, { QStringLiteral("甲方账户"), QStringLiteral("second-secret"), QStringLiteral("丙方记录") });
        save(book, env);
        setHiding(book, hiding);
        book->copyCellText(2, RecordBook::PasswordColumn);
        QString copied = QGuiApplication::clipboard()->text();
        QCOMPARE(copied, QStringLiteral("second-secret4"));
        // Copies of their own: a text shared with the book would keep the book from overwriting it.
        QList<QByteArray> texts;
        const auto copyOf = [](const char* data, qsizetype size) { return QByteArray(data, size); };
        for (int r = 1; r <= 3; ++r) {
            for (int c = 2; c <= 9; ++c) {
                Text cell = book->table()->getCellText(r, c);
                texts.append(copyOf(cell.constData(), cell.size()));
            }
        }
        texts.append(copyOf(reinterpret_cast<const char*>(copied.utf16()), copied.size() * 2));
        copied = QString();

        FreedMemory::start(texts);
        book->lockBook();
        // The locked window painted and its queued events run: what they free is searched too.
        book->repaint();
        QCoreApplication::processEvents();
        const int found = FreedMemory::stop();
        QVERIFY(book->isLocked());
        QCOMPARE(book->table()->rowCount(), 0);
        QVERIFY2(found == 0,
            qPrintable(QStringLiteral("%1 freed blocks held row text, first %2")
                           .arg(found)
                           .arg(QString::fromLatin1(FreedMemory::firstFound().toHex()))));
    }
};

QTEST_MAIN(TestBookLock)
#include "TestBookLock.moc"
