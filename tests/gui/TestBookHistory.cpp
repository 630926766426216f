// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/RecordTableModel.h"
#include "gui/PasswordGeneratorDialog.h"
#include "gui/RecordBookWindow.h"
#include "gui/RecordTableView.h"
#include "gui/RowMenu.h"
#include "gui/TableHistory.h"
#include "widgets/TitleBar.h"

#include "support/TestEnvironment.h"
#include "support/WindowTestHelpers.h"

#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace
{
    QPoint cellCentre(RecordTableView* view, int row, int column)
    {
        return view->visualRect(view->model()->index(row - 1, column - 1)).center();
    }

    QPushButton* button(RecordBookWindow* book, const char* name)
    {
        return book->findChild<QPushButton*>(QString::fromUtf8(name));
    }

    void clickButton(RecordBookWindow* book, const char* name)
    {
        QTest::mouseClick(button(book, name), Qt::LeftButton);
    }

    // The row menu of a cell, opened by a real right-click (which marks the row).
    QMenu* openRowMenu(RecordBookWindow* book, int row, int column)
    {
        QMenu* menu = book->rowMenu()->menu();
        QTest::mouseClick(book->table()->viewport(), Qt::RightButton, {}, cellCentre(book->table(), row, column));
        if (!QTest::qWaitFor([menu] { return menu->isVisible(); })) {
            QTest::qFail("the row menu did not open", __FILE__, __LINE__);
        }
        return menu;
    }

    // What the row menu's undo item says now.
    QString undoItem(RecordBookWindow* book)
    {
        QMenu* menu = openRowMenu(book, 1, 3);
        const QString text = menu->actions().at(1)->text();
        menu->hide();
        return text;
    }

    // A title click sorts by the column; a second one sorts it the other way.
    void clickTitle(RecordTableView* view, int column)
    {
        QHeaderView* header = view->horizontalHeader();
        const QPoint at(
            header->sectionViewportPosition(column - 1) + header->sectionSize(column - 1) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    // Fills a generated password into the row through the row menu; returns it.
    QString generatePassword(RecordBookWindow* book, int row)
    {
        clickMenuItem(openRowMenu(book, row, 4), QStringLiteral("生成密码"));
        PasswordGeneratorDialog* dialog = nullptr;
        if (!QTest::qWaitFor(
                [&] { return (dialog = book->findChild<PasswordGeneratorDialog*>()) && dialog->isVisible(); })) {
            QTest::qFail("the generator did not open", __FILE__, __LINE__);
            return {};
        }
        const QString password = dialog->findChild<QLineEdit*>(QStringLiteral("passwordBox"))->text();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("fillButton")), Qt::LeftButton);
        if (!QTest::qWaitFor([book] { return !book->findChild<PasswordGeneratorDialog*>(); })) {
            QTest::qFail("the generator did not close", __FILE__, __LINE__);
        }
        // The offscreen platform has no window manager to give the book its activation back, as a desktop does.
        book->activateWindow();
        if (!QTest::qWaitForWindowActive(book)) {
            QTest::qFail("the book is not active again", __FILE__, __LINE__);
        }
        return password;
    }

    // Every cell of every row.
    QList<Text> cells(RecordBookWindow* book)
    {
        QList<Text> all;
        for (int r = 1; r <= book->table()->rowCount(); ++r) {
            for (int c = 1; c <= RecordTableModel::CellCount; ++c) {
                all.append(book->table()->getCellText(r, c));
            }
        }
        return all;
    }

    // Each row's password by its account, which no two rows share here.
    QMap<Text, Text> passwordsByAccount(RecordBookWindow* book)
    {
        QMap<Text, Text> passwords;
        for (int r = 1; r <= book->table()->rowCount(); ++r) {
            passwords.insert(book->table()->getCellText(r, 3), book->table()->getCellText(r, 4));
        }
        return passwords;
    }

    // A book with saved rows user1.. and passwords pw1..; passwords shown.
    RecordBookWindow* savedBook(TestEnvironment& env, int count)
    {
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        RecordTableView* view = book->table();
        for (int r = 1; r <= count; ++r) {
            clickButton(book, "按钮EX1新建");
            view->setCellText(r, 3, "user" + QByteArray::number(r));
            view->setCellText(r, 4, "pw" + QByteArray::number(r));
        }
        env.fakes.answers = { 1 };
        clickButton(book, "按钮EX1保存");
        return book;
    }

    void writeAll(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
} // namespace

// One undo history for the table: every change to the rows is undone with Ctrl+Z and done again with Ctrl+Y,
// the row menu names it, and the unsaved state follows the history.
class TestBookHistory : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { closeAllWindows(); }

    // A stray key over a password cell replaces it; Ctrl+Z brings it back, and with it the saved state.
    void strayKeyIsUndone()
    {
        TestEnvironment env;
        RecordBookWindow* book = savedBook(env, 3);
        RecordTableView* view = book->table();
        QVERIFY(!book->hasUnsavedChanges());
        typeIntoCell(view, 2, 4, QStringLiteral("z"));
        QCOMPARE(realPasswords(book), (QList<Text> { "pw1", "z", "pw3" }));
        QVERIFY(book->hasUnsavedChanges());
        QCOMPARE(undoItem(book), QStringLiteral("撤销编辑"));

        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(realPasswords(book), (QList<Text> { "pw1", "pw2", "pw3" }));
        QVERIFY(!book->hasUnsavedChanges());
        QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(realPasswords(book), (QList<Text> { "pw1", "z", "pw3" }));
        QVERIFY(book->hasUnsavedChanges());
    }

    // Each command's change is undone to the very cells before it and redone to those after it.
    void everyChangeIsUndone_data()
    {
        QTest::addColumn<QString>("command");
        for (const char* command : { "编辑", "新建", "删除", "清除所有", "导入", "排序", "生成密码", "读取" }) {
            QTest::newRow(command) << QString::fromUtf8(command);
        }
    }
    void everyChangeIsUndone()
    {
        QFETCH(QString, command);
        TestEnvironment env;
        RecordBookWindow* book = savedBook(env, 3);
        RecordTableView* view = book->table();
        const QList<Text> before = cells(book);
        if (command == QStringLiteral("编辑")) {
            typeIntoCell(view, 1, 3, QStringLiteral("other"));
        } else if (command == QStringLiteral("新建")) {
            clickButton(book, "按钮EX1新建");
        } else if (command == QStringLiteral("删除")) {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, 2, 3));
            clickButton(book, "按钮EX1删除该行");
        } else if (command == QStringLiteral("清除所有")) {
            env.fakes.answers = { 1 };
            clickButton(book, "按钮EX1清除所有");
        } else if (command == QStringLiteral("导入")) {
            writeAll(env.path("in.txt"), "k--acct--ipw--p4--p5--p6--p7--a.cn--");
            env.fakes.importChoices = { env.path("in.txt") };
            clickButton(book, "按钮EX1导入账号密码");
        } else if (command == QStringLiteral("排序")) {
            clickTitle(view, 3);
            clickTitle(view, 3); // the rows were in this order already: the second click turns them round
        } else if (command == QStringLiteral("生成密码")) {
            generatePassword(book, 2);
        } else {
            clickButton(book, "按钮EX1读取"); // after the rows already there
        }
        const QList<Text> after = cells(book);
        QVERIFY(after != before);
        QVERIFY(book->hasUnsavedChanges());
        QCOMPARE(book->history()->undoText(), QStringLiteral("撤销") + command);

        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(cells(book), before);
        QVERIFY(!book->hasUnsavedChanges());
        QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(cells(book), after);
        QVERIFY(book->hasUnsavedChanges());
        // Through the row menu as well, where a row is left to open it on.
        if (view->rowCount() > 0) {
            clickMenuItem(openRowMenu(book, 1, 3), QStringLiteral("撤销") + command);
            QCOMPARE(cells(book), before);
        }
    }

    // The row menu's 删除 says how many rows it deletes when that is more than its own, and deletes those.
    void menuDeleteSaysHowMany()
    {
        TestEnvironment env;
        RecordBookWindow* book = savedBook(env, 6);
        RecordTableView* view = book->table();
        QMenu* menu = openRowMenu(book, 3, 3);
        QCOMPARE(visibleItems(menu).first(), QStringLiteral("删除"));
        menu->hide();
        view->setRowSelected(3, false);

        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, 2, 3)); // marks row 2
        menu = openRowMenu(book, 6, 3);
        QCOMPARE(visibleItems(menu).first(), QStringLiteral("删除选中的 2 行"));
        clickMenuItem(menu, QStringLiteral("删除选中的 2 行"));
        QCOMPARE(realPasswords(book), (QList<Text> { "pw1", "pw3", "pw4", "pw5" }));
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(realPasswords(book).size(), 6);
    }

    // Hiding and showing mixed with edits, sorts, a delete, an import and a generated password: the book
    // closes with 保存 while hiding, and the store holds every real password.
    void mixedWorkKeepsEveryPassword()
    {
        TestEnvironment env;
        RecordBookWindow* book = savedBook(env, 4);
        RecordTableView* view = book->table();
        QMap<Text, Text> expected { { "user1", "pw1" }, { "user2", "pw2" }, { "user3", "pw3" }, { "user4", "pw4" } };

        setHiding(book, true);
        typeIntoCell(view, 1, 4, QStringLiteral("hid1"));
        expected["user1"] = "hid1";
        setHiding(book, false);
        clickTitle(view, 4);
        clickTitle(view, 4); // by password, descending
        setHiding(book, true);
        writeAll(env.path("in.txt"), "k5--user5--pw5--p4--p5--p6--p7--a.cn--k6--user6--pw6--p4--p5--p6--p7--b.cn--");
        env.fakes.importChoices = { env.path("in.txt") };
        clickButton(book, "按钮EX1导入账号密码");
        expected["user5"] = "pw5";
        expected["user6"] = "pw6";
        QCOMPARE(shownText(view, 6, 4), QStringLiteral("***********"));
        setHiding(book, false);
        view->setRowSelected(0, false);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, 2, 3));
        expected.remove(view->getCellText(2, 3));
        clickButton(book, "按钮EX1删除该行");
        expected[view->getCellText(3, 3)] = generatePassword(book, 3).toLatin1();
        clickTitle(view, 3); // by account
        setHiding(book, true);
        typeIntoCell(view, 2, 4, QStringLiteral("hid2"));
        expected[view->getCellText(2, 3)] = "hid2";
        typeIntoCell(view, 3, 4, QStringLiteral("undone"));
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(passwordsByAccount(book), expected);

        env.fakes.answers = { 1, 1 }; // 保存, 确认保存
        QTest::mouseClick(book->titleBar()->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!WindowFlow::instance().window(WindowKind::RecordBook));
        closeAllWindows();
        book = openBook();
        clickButton(book, "按钮EX1读取");
        QCOMPARE(passwordsByAccount(book), expected);
        QVERIFY(!book->hasUnsavedChanges());
    }
};

QTEST_MAIN(TestBookHistory)
#include "TestBookHistory.moc"
