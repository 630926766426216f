// SPDX-License-Identifier: GPL-3.0-or-later
// The keys people reach for, pressed for real: Enter on a focused button in every kind of window, Ctrl+S,
// Ctrl+N, Delete and Ctrl+L in the book; the line that tells the current cell's mark; what import and export
// say when they are done.
#include "gui/RecordBookWindow.h"
#include "gui/RecordTableView.h"
#include "gui/UnlockBox.h"
#include "widgets/NoticeBox.h"

#include "support/TestEnvironment.h"
#include "support/WindowTestHelpers.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace
{
    const QString kSaveQuestion = QStringLiteral("保存后会删除覆盖以前所有的内容，保存目前表内内容，是否保存？");

    QPushButton* button(RecordBookWindow* book, const char* name)
    {
        return book->findChild<QPushButton*>(QString::fromUtf8(name));
    }

    // A book out of hiding mode with rows "r1" to "r<rows>" in 账号类别; the table has the keyboard.
    RecordBookWindow* bookWithRows(TestEnvironment& env, int rows)
    {
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        for (int r = 1; r <= rows; ++r) {
            QTest::mouseClick(button(book, "按钮EX1新建"), Qt::LeftButton);
            book->table()->setCellText(r, 2, QStringLiteral("r%1").arg(r).toLatin1());
        }
        book->activateWindow();
        book->table()->setFocus();
        QCoreApplication::processEvents();
        env.fakes.notices.clear(); // the first-start notice of a fresh folder
        return book;
    }

    QStringList categories(RecordBookWindow* book)
    {
        QStringList texts;
        for (int r = 1; r <= book->table()->rowCount(); ++r) {
            texts.append(QString::fromLatin1(book->table()->getCellText(r, 2)));
        }
        return texts;
    }

    QLineEdit* editor(RecordTableView* view)
    {
        return view->findChild<QLineEdit*>();
    }

    // Typing into the current cell: the first key opens its editor, which takes the rest.
    void typeIntoCell(RecordTableView* view, const QString& text)
    {
        QTest::keyClicks(view, text.left(1));
        QTRY_VERIFY(editor(view));
        QTest::keyClicks(editor(view), text.mid(1));
    }

    void setCurrent(RecordTableView* view, int row, int column)
    {
        view->setCurrentIndex(view->model()->index(row - 1, column - 1));
    }
} // namespace

class TestBookKeys : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { closeAllWindows(); }

    // Enter on a button that has the keyboard presses it, in a window as in a dialog; Space still does.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void enterPressesTheFocusedButton()
    {
        QFETCH(int, key);
        TestEnvironment env;
        RecordBookWindow* book = bookWithRows(env, 1);
        QPushButton* clear = button(book, "按钮EX1清除所有");
        clear->setFocus();
        env.fakes.answers = { 2 }; // 取消
        QTest::keyClick(clear, Qt::Key(key));
        QTRY_COMPARE(env.fakes.notices.size(), 1);
        QVERIFY(env.fakes.notices.first().heading.startsWith(QStringLiteral("提示:确定删除所有？")));

        // The unlock box: Enter on 关闭 is 关闭, not the default 解锁.
        UnlockBox box(book);
        box.show();
        QTRY_VERIFY(box.isVisible());
        QSignalSpy closing(&box, &SkinnedDialog::closeAsked);
        QSignalSpy unlocking(&box, &UnlockBox::unlockAsked);
        box.closeButton()->setFocus();
        QTest::keyClick(box.closeButton(), Qt::Key(key));
        QCOMPARE(closing.size(), 1);
        QCOMPARE(unlocking.size(), 0);
    }

    // A held-down Enter that repeats into a button presses nothing more.
    void repeatedEnterPressesOnce()
    {
        TestEnvironment env;
        RecordBookWindow* book = bookWithRows(env, 1);
        QPushButton* clear = button(book, "按钮EX1清除所有");
        clear->setFocus();
        env.fakes.answers = { 2, 2 };
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(clear, &repeat);
        QCOMPARE(env.fakes.notices.size(), 0);
    }

    // Ctrl+S is 保存 with its question; in hiding mode, where 保存 is disabled, it does nothing. Text being
    // typed into a cell is saved with the rest.
    void ctrlSSaves()
    {
        TestEnvironment env;
        RecordBookWindow* book = bookWithRows(env, 1);
        setCurrent(book->table(), 1, 3);
        typeIntoCell(book->table(), QStringLiteral("typed"));
        QTest::keyClick(editor(book->table()), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(env.fakes.bodies(), (QStringList { kSaveQuestion, QStringLiteral("保存成功") }));
        QCOMPARE(book->table()->getCellText(1, 3), QByteArray("typed"));
        QVERIFY(!book->hasUnsavedChanges());

        env.fakes.notices.clear();
        setHiding(book, true);
        book->table()->setFocus();
        QTest::keyClick(book->table(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(env.fakes.notices.size(), 0);
    }

    // Ctrl+N adds a row and hands its first editable cell the keyboard: typing fills it.
    void ctrlNAddsARowReadyToType()
    {
        TestEnvironment env;
        RecordBookWindow* book = bookWithRows(env, 2);
        button(book, "按钮EX1保存")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
        RecordTableView* view = book->table();
        QCOMPARE(view->rowCount(), 3);
        QVERIFY(view->hasFocus());
        QCOMPARE(view->currentIndex(), view->model()->index(2, 1));
        typeIntoCell(view, QStringLiteral("new"));
        QTest::keyClick(editor(view), Qt::Key_Return);
        QTRY_VERIFY(!view->isEditing());
        QCOMPARE(categories(book), (QStringList { "r1", "r2", "new" }));

        setHiding(book, true); // 新建表 is disabled: the key adds nothing
        QTest::keyClick(book->table(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(view->rowCount(), 3);
    }

    // Delete asks for the current row, or for the marked rows by their count; only the answer 删除 deletes.
    void deleteAsksFirst_data()
    {
        QTest::addColumn<QList<int>>("marked");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("current row, deleted")
            << QList<int> {} << 1 << QStringLiteral("确定删除第 2 行？") << QStringList { "r1", "r3" };
        QTest::newRow("current row, cancelled")
            << QList<int> {} << 2 << QStringLiteral("确定删除第 2 行？") << QStringList { "r1", "r2", "r3" };
        QTest::newRow("marked rows, deleted")
            << QList<int> { 1, 3 } << 1 << QStringLiteral("确定删除选中的 2 行？") << QStringList { "r2" };
        QTest::newRow("marked rows, cancelled")
            << QList<int> { 1, 3 } << 2 << QStringLiteral("确定删除选中的 2 行？") << QStringList { "r1", "r2", "r3" };
    }
    void deleteAsksFirst()
    {
        QFETCH(QList<int>, marked);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(QStringList, left);
        TestEnvironment env;
        RecordBookWindow* book = bookWithRows(env, 3);
        for (int row : marked) {
            book->table()->setRowSelected(row, true);
        }
        setCurrent(book->table(), 2, 4);
        env.fakes.answers = { answer };
        QTest::keyClick(book->table(), Qt::Key_Delete);
        QCOMPARE(env.fakes.bodies(), QStringList { question });
        QCOMPARE(categories(book), left);
        if (answer != 1) {
            QCOMPARE(book->table()->isRowSelected(2), false); // a cancelled question leaves no mark behind
        }
    }

    // Delete in a cell being edited deletes a character, never the row; in hiding mode it does nothing.
    void deleteLeavesRowsAloneWhileEditingOrHiding()
    {
        TestEnvironment env;
        RecordBookWindow* book = bookWithRows(env, 2);
        setCurrent(book->table(), 1, 2);
        QTest::keyClick(book->table(), Qt::Key_F2);
        QTRY_VERIFY(editor(book->table()));
        QTest::keyClick(editor(book->table()), Qt::Key_Home);
        QTest::keyClick(editor(book->table()), Qt::Key_Delete);
        QTest::keyClick(editor(book->table()), Qt::Key_Return);
        QTRY_VERIFY(!book->table()->isEditing());
        QCOMPARE(categories(book), (QStringList { "1", "r2" }));
        QVERIFY(env.fakes.notices.isEmpty());

        setHiding(book, true);
        book->table()->setFocus();
        QTest::keyClick(book->table(), Qt::Key_Delete);
        QVERIFY(env.fakes.notices.isEmpty());
        QCOMPARE(book->table()->rowCount(), 2);
    }

    // Ctrl+L locks at once, as the button 锁定 does.
    void ctrlLLocks_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Ctrl+L") << true;
        QTest::newRow("锁定") << false;
    }
    void ctrlLLocks()
    {
        QFETCH(bool, byKey);
        TestEnvironment env;
        RecordBookWindow* book = bookWithRows(env, 1);
        QVERIFY(!book->isLocked());
        if (byKey) {
            QTest::keyClick(book->table(), Qt::Key_L, Qt::ControlModifier);
        } else {
            QTest::mouseClick(button(book, "按钮EX1锁定"), Qt::LeftButton);
        }
        QVERIFY(book->isLocked());
        QVERIFY(book->unlockBox());
    }

    // The line under the table says why the current cell is marked, and screen readers get it as its name.
    void currentCellTellsItsMark()
    {
        TestEnvironment env;
        RecordBookWindow* book = bookWithRows(env, 2);
        RecordTableView* view = book->table();
        view->setCellText(1, 5, "12345"); // 绑定手机号: not 11 digits
        view->setCellText(2, 5, "13800000000");
        auto* line = book->findChild<QLabel*>(QStringLiteral("标记说明"));
        QVERIFY(line);
        setCurrent(view, 1, 5);
        const QString expected = QStringLiteral("第1行“绑定手机号”：手机号应为以1开头的11位数字");
        QCOMPARE(line->text(), expected);
        QCOMPARE(line->accessibleName(), expected);
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(line);
        QVERIFY(access);
        QCOMPARE(access->text(QAccessible::Name), expected);
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(line->text(), QString());
        // Mended in place: the line follows.
        QTest::keyClick(view, Qt::Key_Up);
        QCOMPARE(line->text(), expected);
        view->setCellText(1, 5, "13900000000");
        QCOMPARE(line->text(), QString());
    }

    // Once a session, before its file dialog, export says that the file holds every password in clear; a
    // "取消导出" writes nothing and asks again next time. After writing it tells how many rows went where.
    void exportTellsBeforeAndAfter()
    {
        TestEnvironment env;
        RecordBookWindow* book = bookWithRows(env, 2);
        const QString clearText = QStringLiteral("导出的文件以明文保存全部密码，任何能打开该文件的人都能看到它们。\n"
                                                 "请把它存放在安全的地方，用完后删除。是否继续导出？");
        env.fakes.exportChoices = { env.path("first.txt"), env.path("second.txt"), env.path("third.txt") };
        env.fakes.answers = { 2 };
        QTest::mouseClick(button(book, "按钮EX1导出账号密码"), Qt::LeftButton);
        QCOMPARE(env.fakes.bodies(), QStringList { clearText });
        QCOMPARE(env.fakes.notices.first().buttons, (QStringList { "继续导出", "取消导出" }));
        QVERIFY(env.fakes.dialogDirectories.isEmpty()); // no file dialog
        QCOMPARE(env.fakes.exportChoices.size(), 3);

        env.fakes.notices.clear();
        QTest::mouseClick(button(book, "按钮EX1导出账号密码"), Qt::LeftButton);
        const QString written = QStringLiteral("已导出 2 行到：\n%1");
        QCOMPARE(env.fakes.bodies(),
            (QStringList { clearText, written.arg(QDir::toNativeSeparators(env.path("first.txt"))) }));
        QVERIFY(QFile::exists(env.path("first.txt")));

        env.fakes.notices.clear();
        QTest::mouseClick(button(book, "按钮EX1导出账号密码"), Qt::LeftButton);
        QCOMPARE(env.fakes.bodies(), QStringList { written.arg(QDir::toNativeSeparators(env.path("second.txt"))) });
    }

    // The first-start notice has no button: Enter closes it as Esc does. A box with buttons presses the one
    // that has the keyboard.
    void noticeBoxesAnswerTheKeyboard_data()
    {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("focused");
        QTest::addColumn<int>("result");
        QTest::newRow("no button, Enter") << QStringList {} << int(Qt::Key_Return) << 0 << 0;
        QTest::newRow("no button, Esc") << QStringList {} << int(Qt::Key_Escape) << 0 << 0;
        QTest::newRow("second button, Enter") << QStringList { "删除", "取消" } << int(Qt::Key_Return) << 2 << 2;
        QTest::newRow("first button, Enter") << QStringList { "删除", "取消" } << int(Qt::Key_Enter) << 1 << 1;
        QTest::newRow("Esc") << QStringList { "删除", "取消" } << int(Qt::Key_Escape) << 1 << 0;
    }
    void noticeBoxesAnswerTheKeyboard()
    {
        QFETCH(QStringList, buttons);
        QFETCH(int, key);
        QFETCH(int, focused);
        QFETCH(int, result);
        NoticeBox box(NoticeRequest { .heading = QStringLiteral("提示 :"),
                          .body = QStringLiteral("说明"),
                          .buttons = buttons,
                          .defaultButton = 1 },
            1);
        int answer = -1;
        QTimer::singleShot(0, &box, [&] {
            QWidget* target = focused > 0 ? static_cast<QWidget*>(box.button(focused)) : &box;
            target->setFocus();
            QTest::keyClick(target, Qt::Key(key));
        });
        answer = box.exec();
        QCOMPARE(answer, result);
    }
};

QTEST_MAIN(TestBookKeys)
#include "TestBookKeys.moc"
