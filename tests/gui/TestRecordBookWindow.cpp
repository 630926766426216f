// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/RecordTableModel.h"
#include "core/Gbk.h"
#include "gui/LoginWindow.h"
#include "gui/RecordBookWindow.h"
#include "gui/RecordTableView.h"
#include "gui/RowMenu.h"
#include "widgets/TipBox.h"

#include "support/TestEnvironment.h"
#include "support/WindowTestHelpers.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

namespace
{
    // Object names of the buttons that must be disabled while the book opens in hiding mode and
    // enabled once hiding is switched off; opensInHidingModeWithItsTable walks this list both ways
    // through button().
    const char* const kEditingButtons[] = { "按钮EX1删除该行", "按钮EX1保存", "按钮EX1导出账号密码", "按钮EX1新建" };
    // Object names of the buttons that stay enabled in hiding mode; nothing here switches them
    // off.
    const char* const kOtherButtons[] = { "按钮EX1读取", "按钮EX1导入账号密码", "按钮EX1清除所有" };

    // Takes 1-based row and column, as getCellText and setCellText do, and converts them to the
    // model's 0-based index: (1, 3) becomes index(0, 2). The point is in viewport coordinates, so
    // it only lands on the cell while that row is scrolled into view.
    QPoint cellCentre(RecordTableView* view, int row, int column)
    {
        const QModelIndex index = view->model()->index(row - 1, column - 1);
        return view->visualRect(index).center();
    }

    // Each click on 按钮EX1新建 adds one row. While the button is disabled in hiding mode the clicks
    // add nothing, so callers switch hiding off first.
    void addRows(RecordBookWindow* book, int count)
    {
        auto* add = book->findChild<QPushButton*>(QStringLiteral("按钮EX1新建"));
        for (int i = 0; i < count; ++i) {
            QTest::mouseClick(add, Qt::LeftButton);
        }
    }

    // Fills columns 2 to 9 with the tag followed by the column number. The row number in column 1
    // and the button column 10 are left alone. With the tag "r3-", column 4, the password column
    // that later checks read, holds "r3-4".
    void fillRow(RecordTableView* view, int row, const QString& tag)
    {
        for (int c = 2; c <= 9; ++c) {
            view->setCellText(row, c, Gbk::encode(tag + QString::number(c)));
        }
    }

    // The name is UTF-8 and is converted for findChild, which matches on objectName and gives null
    // when no button carries that name.
    QPushButton* button(RecordBookWindow* book, const char* name)
    {
        return book->findChild<QPushButton*>(QString::fromUtf8(name));
    }

    // A double-click as the window system gives it: press, release, double-click, release.
    void doubleClick(QWidget* widget, const QPoint& at)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
        QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    }

    // Scans the rows from 1 upward, so the list comes out ascending whatever order the marks were
    // made in. That lets it be compared directly with the ascending lists in the data tables.
    QList<int> markedRows(RecordTableView* view)
    {
        QList<int> rows;
        for (int r = 1; r <= view->rowCount(); ++r) {
            if (view->isRowSelected(r)) {
                rows.append(r);
            }
        }
        return rows;
    }
} // namespace

// Each private slot is a test function. A slot ending in _data builds the rows that QFETCH reads
// in the slot of the same name, and the test body runs once per row.
class TestRecordBookWindow : public QObject
{
    Q_OBJECT
private slots:
    // QTest calls this after every test function and every data row, so each test's openBook
    // starts with no window left open by the one before.
    void cleanup() { closeAllWindows(); }

    // The same button clicked again from inside the command's own box (a nested loop) is ignored.
    void commandIgnoresItsSecondTrigger_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("bodies");
        // Saving shows its question and then its success, and nothing else. A third body would
        // mean the nested click ran the command a second time.
        QTest::newRow("save") << "按钮EX1保存"
                              << QStringList { "保存后会删除覆盖以前所有的内容，保存目前表内内容，是否保存？",
                                     "保存成功" };
        // Clearing shows one box whose body is empty, because its whole text is the heading (see
        // clearAllAsksFirst).
        QTest::newRow("clear") << "按钮EX1清除所有" << QStringList { QString() };
    }
    // The fake's notice hook fires when the command's first box appears, which is still inside the
    // command. The hook clicks the same button there, so the second trigger arrives while the
    // first is still running.
    void commandIgnoresItsSecondTrigger()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, bodies);
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        // Drops whatever notices opening the book produced, so the later bodies() comparison sees
        // only what this command showed.
        env.fakes.notices.clear();
        // The name was fetched as a QString, so it goes back to UTF-8 for button().
        QPushButton* target = button(book, name.toUtf8().constData());
        bool again = false;
        env.fakes.onNotice = [&](const NoticeRequest&) {
            // The flag makes the nested click happen once only. Without it every box the nested
            // click opened would click again, with no end.
            if (!again) {
                again = true;
                QTest::mouseClick(target, Qt::LeftButton);
            }
        };
        // No answers are queued here, yet the expected bodies show the save reaching 保存成功.
        QTest::mouseClick(target, Qt::LeftButton);
        // Proves the hook really fired, so an empty or unchanged notice list cannot pass the test
        // by default.
        QVERIFY(again);
        QCOMPARE(env.fakes.bodies(), bodies);
    }

    void opensInHidingModeWithItsTable()
    {
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        QVERIFY(book->isVisible());
        // Its layout's size, as far as the screen allows.
        QCOMPARE(book->size(), QSize(1089, 528).boundedTo(book->screen()->availableGeometry().size()));
        QVERIFY(book->isHiding());
        for (const char* name : kEditingButtons) {
            QVERIFY2(!button(book, name)->isEnabled(), name);
        }
        for (const char* name : kOtherButtons) {
            QVERIFY2(button(book, name)->isEnabled(), name);
        }
        RecordTableView* view = book->table();
        // The model has 10 columns, 0 to 9, which the 1-based helpers call 1 to 10. columnWidth(6)
        // is therefore helper column 7.
        QCOMPARE(view->model()->columnCount(), 10);
        QCOMPARE(view->horizontalHeader()->height(), 30);
        QCOMPARE(view->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("序号"));
        QCOMPARE(view->columnWidth(6), 150);
        // The store file is named after the account, "abc" followed by data.edb, and it exists as
        // soon as the book opens.
        QVERIFY(QFile::exists(env.path("abcdata.edb")));
        QCOMPARE(book->account(), QByteArray("abc"));

        // A click on a disabled button does nothing.
        QTest::mouseClick(button(book, "按钮EX1新建"), Qt::LeftButton);
        // The disabled 按钮EX1新建 swallowed the click, so the table is still empty.
        QCOMPARE(view->rowCount(), 0);

        setHiding(book, false);
        for (const char* name : kEditingButtons) {
            QVERIFY2(button(book, name)->isEnabled(), name);
        }
        addRows(book, 2);
        QCOMPARE(view->rowCount(), 2);
        // rowHeight takes a 0-based row while getCellText takes a 1-based one, so these two lines
        // check the first row's height and the second row's number, "2".
        QCOMPARE(view->rowHeight(0), 30);
        QCOMPARE(view->getCellText(2, 1), QByteArray("2"));
    }

    void hidingMasksPasswordsAndRestoresThem()
    {
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addRows(book, 3);
        RecordTableView* view = book->table();
        // Passwords in column 4 are written as raw bytes. Row 2 is left empty on purpose.
        view->setCellText(1, 4, "short");
        view->setCellText(3, 4, "with blank");
        setHiding(book, true);
        for (int r = 1; r <= 3; ++r) {
            // The mask is always eleven asterisks, whatever the password's length, and even for
            // the empty password of row 2.
            QCOMPARE(shownText(view, r, 4), QStringLiteral("***********"));
        }
        // The real values are kept in row order behind the masks, including the empty one, and the
        // space in "with blank" is kept.
        QCOMPARE(realPasswords(book), (QList<Text> { "short", "", "with blank" }));
        // Double-clicking a masked cell copies the real password, marked secret; the cell keeps its mask.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, 1, 4));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("short"));
        QVERIFY(isMarkedSecret(QGuiApplication::clipboard()->mimeData()));
        QCOMPARE(shownText(view, 1, 4), QStringLiteral("***********"));
        // A double-click may also open an editor. Escape cancels it without committing, so the
        // mask is never written back as a password.
        if (QWidget* editor = view->findChild<QLineEdit*>()) {
            QTest::keyClick(editor, Qt::Key_Escape);
        }
        setHiding(book, false);
        // Leaving hiding mode puts the real text back into the cells, byte for byte.
        QCOMPARE(view->getCellText(3, 4), QByteArray("with blank"));
    }

    void pressTogglesAndDragSelects()
    {
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addRows(book, 5);
        RecordTableView* view = book->table();
        QWidget* vp = view->viewport();

        // Each click toggles only its own row. Marking row 5 leaves row 1 marked, which a plain
        // single selection would not do.
        QTest::mouseClick(vp, Qt::LeftButton, {}, cellCentre(view, 1, 2));
        QTest::mouseClick(vp, Qt::LeftButton, {}, cellCentre(view, 5, 2));
        QVERIFY(view->isRowSelected(1) && view->isRowSelected(5));
        QTest::mouseClick(vp, Qt::LeftButton, {}, cellCentre(view, 1, 2));
        QVERIFY(!view->isRowSelected(1) && view->isRowSelected(5));
        // A complete click, press and release, leaves the held flag clear again.
        QVERIFY(!book->isLeftButtonHeld());

        // Press on row 2, drag down through rows 3 and 4: each entered row flips once.
        QTest::mousePress(vp, Qt::LeftButton, {}, cellCentre(view, 2, 3));
        // QTRY_VERIFY processes events and retries until the window has taken note of the press.
        QTRY_VERIFY(book->isLeftButtonHeld());
        QTest::mouseMove(vp, cellCentre(view, 3, 3));
        QTest::mouseMove(vp, cellCentre(view, 4, 3));
        QVERIFY(view->isRowSelected(2) && view->isRowSelected(3) && view->isRowSelected(4));
        // Going back into row 3 counts as entering it again, so it flips back to unmarked while
        // row 4 keeps its mark.
        QTest::mouseMove(vp, cellCentre(view, 3, 3));
        QVERIFY(!view->isRowSelected(3));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, cellCentre(view, 3, 3));
        QTRY_VERIFY(!book->isLeftButtonHeld());

        // Without the button held, moving selects nothing.
        QTest::mouseMove(vp, cellCentre(view, 1, 3));
        // Rows only flip while the button is held, so moving freely over row 1 leaves it unmarked.
        QVERIFY(!view->isRowSelected(1));
    }

    // Moves with the left button held after a press on cell (1, 3); -1 = right of the last column,
    // -2 = over the header, out of the rows.
    void dragSelection_data()
    {
        // Each QPoint holds the row in x and the column in y, the reverse of a screen point. The
        // where lambda below reads them that way.
        QTest::addColumn<QList<QPoint>>("path"); // (row, column) cells
        QTest::addColumn<QList<int>>("selected");
        // Entering row 2 flips it, and row 1 keeps the mark its press gave it.
        QTest::newRow("into another row") << QList<QPoint> { { 2, 3 } } << QList<int> { 1, 2 };
        // Moving to another cell of the same row flips nothing.
        QTest::newRow("within the row") << QList<QPoint> { { 1, 5 } } << QList<int> { 1 };
        // Leaving the cells for the empty space to their right within row 1 leaves no row marked,
        // not even the pressed row 1.
        QTest::newRow("right of the last column") << QList<QPoint> { { 1, -1 } } << QList<int> {};
        // Coming back from that empty space into a cell of row 1 marks row 1 again.
        QTest::newRow("and back into a cell") << QList<QPoint> { { 1, -1 }, { 1, 3 } } << QList<int> { 1 };
        // Leaving the rows upward over the header keeps row 1's mark.
        QTest::newRow("out of the table") << QList<QPoint> { { 0, -2 } } << QList<int> { 1 };
        // Each row entered on the way down flips once, giving rows 1 to 3.
        QTest::newRow("down two rows") << QList<QPoint> { { 2, 3 }, { 3, 3 } } << QList<int> { 1, 2, 3 };
    }
    void dragSelection()
    {
        QFETCH(QList<QPoint>, path);
        QFETCH(QList<int>, selected);
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addRows(book, 3);
        RecordTableView* view = book->table();
        QWidget* vp = view->viewport();
        // Maps a path entry to a viewport point. Column -1 is 3 px right of the last column's
        // right edge, at the row's vertical centre. Column -2 is the fixed point (200, -10), above
        // the viewport's top edge and so outside the rows.
        const auto where = [view](QPoint cell) {
            if (cell.y() == -1) {
                // columnViewportPosition(9) and columnWidth(9) use the 0-based index of the last
                // column, helper column 10.
                return QPoint(
                    view->columnViewportPosition(9) + view->columnWidth(9) + 3, cellCentre(view, cell.x(), 1).y());
            }
            if (cell.y() == -2) {
                return QPoint(200, -10);
            }
            return cellCentre(view, cell.x(), cell.y());
        };
        // The space right of the last column must lie inside the viewport. If the columns filled
        // its width, the -1 cases would move outside the viewport and test something else.
        QVERIFY(where({ 1, -1 }).x() < vp->width());
        QTest::mouseMove(vp, cellCentre(view, 1, 3));
        QTest::mousePress(vp, Qt::LeftButton, {}, cellCentre(view, 1, 3));
        QTRY_VERIFY(book->isLeftButtonHeld());
        for (const QPoint& cell : path) {
            QTest::mouseMove(vp, where(cell));
        }
        QList<int> actual;
        // Only rows 1 to 3 exist, since three rows were added.
        for (int r = 1; r <= 3; ++r) {
            if (view->isRowSelected(r)) {
                actual.append(r);
            }
        }
        QCOMPARE(actual, selected);
        // Releasing at the last point ends the held state before the window is closed.
        QTest::mouseRelease(vp, Qt::LeftButton, {}, where(path.last()));
    }

    // A press on the window itself, away from the table, also sets the held flag, and the release
    // clears it again.
    void leftButtonHeldFollowsPressesOutsideTheTable()
    {
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        QTest::mousePress(book, Qt::LeftButton, {}, QPoint(10, 470));
        QTRY_VERIFY(book->isLeftButtonHeld());
        QTest::mouseRelease(book, Qt::LeftButton, {}, QPoint(10, 470));
        QTRY_VERIFY(!book->isLeftButtonHeld());
    }

    void deleteSelectedRowsRenumbers()
    {
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addRows(book, 5);
        RecordTableView* view = book->table();
        for (int r = 1; r <= 5; ++r) {
            fillRow(view, r, QStringLiteral("r%1-").arg(r));
        }
        // Rows 2 and 4 are marked directly, without clicks.
        view->setRowSelected(2, true);
        view->setRowSelected(4, true);
        QTest::mouseClick(button(book, "按钮EX1删除该行"), Qt::LeftButton);
        // Rows 1, 3 and 5 remain. Row 2 now holds old row 3's cells ("r3-2") and is renumbered
        // "2", and row 3 holds old row 5's cells.
        QCOMPARE(view->rowCount(), 3);
        QCOMPARE(view->getCellText(2, 1), QByteArray("2"));
        QCOMPARE(view->getCellText(2, 2), QByteArray("r3-2"));
        QCOMPARE(view->getCellText(3, 2), QByteArray("r5-2"));
        // No mark survives the delete, not even on the rows that moved up into the marked places.
        QVERIFY(!view->isRowSelected(2));
    }

    // 删除选中行 asks when a marked row is out of sight; answered other than 删除, nothing goes.
    void deleteAsksWhenAMarkedRowIsOutOfSight_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("marked");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("left");
        // All five rows fit in view, so there is no question. The two marked rows go, leaving 3.
        QTest::newRow("all in sight") << 5 << QList<int> { 2, 4 } << 1 << false << 3;
        // With 21 rows, marking row 19 scrolls row 2 out of sight, so a question comes. Answer 1,
        // the first button 删除, removes both marked rows, leaving 19.
        QTest::newRow("one scrolled away, 删除") << 21 << QList<int> { 2, 19 } << 1 << true << 19;
        // Answer 2, the second button 取消, keeps all 21 rows.
        QTest::newRow("one scrolled away, 取消") << 21 << QList<int> { 2, 19 } << 2 << true << 21;
        // Answer 0 stands for closing the box without a button, and it also keeps every row.
        QTest::newRow("one scrolled away, closed") << 21 << QList<int> { 2, 19 } << 0 << true << 21;
    }
    void deleteAsksWhenAMarkedRowIsOutOfSight()
    {
        QFETCH(int, rows);
        QFETCH(QList<int>, marked);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(int, left);
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addRows(book, rows);
        RecordTableView* view = book->table();
        for (int r : marked) {
            // Scrolls first so that cellCentre lands on a visible cell. After the loop the view
            // sits at the last marked row, which is what puts row 2 out of sight in the 21-row
            // cases.
            view->scrollToRow(r);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, r, 2));
        }
        QCOMPARE(markedRows(view), marked);
        env.fakes.notices.clear();
        // The queued answer is what the fake gives the next question box.
        env.fakes.answers = { answer };
        QTest::mouseClick(button(book, "按钮EX1删除该行"), Qt::LeftButton);
        if (asked) {
            QCOMPARE(env.fakes.notices.size(), 1);
            QCOMPARE(env.fakes.notices.first().heading, QStringLiteral("提示"));
            // The body counts the marked rows, here "2".
            QCOMPARE(env.fakes.notices.first().body, QStringLiteral("确定删除选中的 %1 行？").arg(marked.size()));
            QCOMPARE(
                env.fakes.notices.first().buttons, (QStringList { QStringLiteral("删除"), QStringLiteral("取消") }));
        } else {
            QVERIFY(env.fakes.notices.isEmpty());
        }
        QCOMPARE(view->rowCount(), left);
        // When nothing was deleted the marks stay as they were. After a delete none are left.
        QCOMPARE(markedRows(view).size(), left == rows ? marked.size() : 0);
    }

    // Ctrl+Z and the row menu's undo item, which names the change, bring back the rows of a delete or clear,
    // in their places and with their passwords, also in hiding mode.
    void undoBringsRowsBack_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::addColumn<bool>("hiding");
        QTest::addColumn<bool>("byMenu");
        // Delete, undone by Ctrl+Z.
        QTest::newRow("delete, Ctrl+Z") << false << false << false;
        // Delete, undone through the row menu.
        QTest::newRow("delete, menu") << false << false << true;
        // Clear, undone by Ctrl+Z.
        QTest::newRow("clear, Ctrl+Z") << true << false << false;
        // Clear done in hiding mode, undone by Ctrl+Z, so the restored passwords must come back
        // masked.
        QTest::newRow("clear in hiding mode, Ctrl+Z") << true << true << false;
    }
    void undoBringsRowsBack()
    {
        QFETCH(bool, clear);
        QFETCH(bool, hiding);
        QFETCH(bool, byMenu);
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addRows(book, 4);
        RecordTableView* view = book->table();
        for (int r = 1; r <= 4; ++r) {
            fillRow(view, r, QStringLiteral("r%1-").arg(r));
        }
        // Action 0 of the row menu is 删除 (see rightClickMenuDeletesOutsideHidingMode) and action 1
        // is the undo item whose text names the change.
        QMenu* menu = book->rowMenu()->menu();
        QVERIFY(menu->actions().size() >= 2);
        // This right-click also marks row 4, which is why the later delete removes rows 2 and 4.
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, cellCentre(view, 4, 3));
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("撤销新建")); // the last change so far
        // The menu is hidden before going on, so later clicks reach the table and not the popup.
        menu->hide();

        setHiding(book, hiding);
        // Answer 1 confirms the clear's question. Deleting rows that are all in sight asks
        // nothing.
        env.fakes.answers = { 1 };
        if (clear) {
            QTest::mouseClick(button(book, "按钮EX1清除所有"), Qt::LeftButton);
            QCOMPARE(view->rowCount(), 0);
        } else {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, 2, 3)); // marks 2 (and 4)
            QTest::mouseClick(button(book, "按钮EX1删除该行"), Qt::LeftButton);
            // Rows 2 and 4 are gone, leaving two rows.
            QCOMPARE(view->rowCount(), 2);
        }
        if (byMenu) {
            QTest::mouseClick(view->viewport(), Qt::RightButton, {}, cellCentre(view, 1, 3));
            QTRY_VERIFY(menu->isVisible());
            QVERIFY(menu->actions().at(1)->isEnabled());
            QCOMPARE(
                menu->actions().at(1)->text(), clear ? QStringLiteral("撤销清除所有") : QStringLiteral("撤销删除"));
            // Triggers the action directly instead of clicking at its place in the popup.
            menu->actions().at(1)->trigger();
            menu->hide();
        } else {
            QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        }
        // Every row is back in its old place, so the numbers run 1 to 4 again and column 4 holds
        // each row's "rN-4" from fillRow.
        QCOMPARE(view->rowCount(), 4);
        if (hiding) {
            // In hiding mode the restored password of row 3 is shown masked. Hiding is then
            // switched off so the loop below can read the real text.
            QCOMPARE(shownText(view, 3, 4), QStringLiteral("***********"));
            setHiding(book, false);
        }
        for (int r = 1; r <= 4; ++r) {
            QCOMPARE(view->getCellText(r, 1), QByteArray::number(r));
            QCOMPARE(view->getCellText(r, 4), Gbk::encode(QStringLiteral("r%1-4").arg(r)));
        }
        // An undo counts as a change, so the book has unsaved changes.
        QVERIFY(book->hasUnsavedChanges());
    }

    // A double-click (copy, edit) and a click on 打开网址 leave the row's mark as it was.
    void doubleClickAndOpenKeepTheMark_data()
    {
        QTest::addColumn<bool>("markedBefore");
        QTest::addColumn<int>("column");
        // Column 3 gets a double-click, which copies the cell and opens an editor.
        QTest::newRow("double-click, unmarked") << false << 3;
        QTest::newRow("double-click, marked") << true << 3;
        // Column 10 is the button column, which a single click opens.
        QTest::newRow("打开网址, unmarked") << false << 10;
        QTest::newRow("打开网址, marked") << true << 10;
    }
    void doubleClickAndOpenKeepTheMark()
    {
        QFETCH(bool, markedBefore);
        QFETCH(int, column);
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addRows(book, 3);
        RecordTableView* view = book->table();
        view->setCellText(2, 3, "acc");
        view->setCellText(2, 9, "example.com");
        // The mark is set directly, so the click or double-click under test is the only input the
        // row gets beforehand.
        view->setRowSelected(2, markedBefore);
        if (column == 10) {
            // A click on row 2's button opens its column-9 address, and the fake records the one
            // URL.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, 2, 10));
            QCOMPARE(env.fakes.openedUrls.size(), 1);
        } else {
            doubleClick(view->viewport(), cellCentre(view, 2, column));
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("acc"));
            // The editor may appear only after event processing, so the test retries until it
            // exists and then cancels it with Escape.
            QTRY_VERIFY(view->findChild<QLineEdit*>());
            QTest::keyClick(view->findChild<QLineEdit*>(), Qt::Key_Escape);
        }
        QCOMPARE(view->isRowSelected(2), markedBefore);
        // A plain press still marks and unmarks.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, 2, 3));
        // The mark still toggles on a plain click afterwards, so the earlier action only left it
        // alone.
        QCOMPARE(view->isRowSelected(2), !markedBefore);
    }

    // A portable copy's dialogs start in its folder; an installed one's in the documents folder, then
    // in the folder of the last file chosen.
    void dialogFolders_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("portable") << false;
        QTest::newRow("installed") << true;
    }
    void dialogFolders()
    {
        QFETCH(bool, installed);
        TestEnvironment env;
        // The run mode decides where the file dialogs start. The mode is set before the book
        // opens.
        RunDirectory::set(env.dir.path(), installed ? RunDirectory::Mode::Installed : RunDirectory::Mode::Portable);
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addRows(book, 1);
        // The chosen file's folder has to exist before the export can write into it.
        QVERIFY(QDir(env.dir.path()).mkdir(QStringLiteral("chosen")));
        const QString chosen = env.path(QStringLiteral("chosen/out.txt"));
        // Only the export gets a file. The import dialog that follows is cancelled, so it only
        // records the folder it started in.
        env.fakes.exportChoices = { chosen };
        QTest::mouseClick(button(book, "按钮EX1导出账号密码"), Qt::LeftButton);
        QTest::mouseClick(button(book, "按钮EX1导入账号密码"), Qt::LeftButton);
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // An installed copy starts in the documents folder when that exists as a directory, and in
        // the home folder otherwise. A portable copy starts in its own folder.
        const QString first
            = installed ? (QFileInfo(documents).isDir() ? documents : QDir::homePath()) : env.dir.path();
        // The second dialog, the import, starts in the folder of the file the export chose, but
        // only for an installed copy.
        const QString second = installed ? env.path(QStringLiteral("chosen")) : env.dir.path();
        QCOMPARE(env.fakes.dialogDirectories, (QStringList { first, second }));
        // Sets the run directory again with the path alone, as the other tests have it, so the
        // mode chosen here does not carry over.
        RunDirectory::set(env.dir.path());
    }

    void rightClickMenuDeletesOutsideHidingMode()
    {
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addRows(book, 3);
        RecordTableView* view = book->table();
        QMenu* menu = book->rowMenu()->menu();
        QVERIFY(menu);

        // Below the last row: no menu.
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, QPoint(100, view->viewport()->height() - 5));
        QVERIFY(!menu->isVisible());

        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, cellCentre(view, 2, 3));
        // A right-click marks its row before any menu shows.
        QVERIFY(view->isRowSelected(2));
        QTRY_VERIFY(menu->isVisible());
        // Outside a password cell "生成密码" is hidden; the undo item names the last change.
        QStringList shown;
        // Only visible actions are collected, so the hidden 生成密码 item is left out of the
        // comparison.
        for (QAction* action : menu->actions()) {
            if (action->isVisible()) {
                shown.append(action->text());
            }
        }
        QCOMPARE(shown, QStringList({ QStringLiteral("删除"), QStringLiteral("撤销新建") }));
        // 删除 removes the row that the right-click marked, row 2.
        menu->actions().first()->trigger();
        menu->hide();
        QCOMPARE(view->rowCount(), 2);

        setHiding(book, true);
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, cellCentre(view, 1, 3));
        QVERIFY(view->isRowSelected(1));
        // Lets any pending popup show before checking, so the menu's absence is not just a matter
        // of timing.
        QCoreApplication::processEvents();
        QVERIFY(!menu->isVisible());
    }

    void doubleClickCopiesCell_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("column");
        // An empty expectation means the clipboard keeps "before" and no new tip appears.
        QTest::addColumn<QString>("copied"); // empty: clipboard untouched, no tip
        QTest::newRow("abc") << "abc" << 3 << "abc";
        // Text with a space in it is not copied.
        QTest::newRow("a b") << "a b" << 3 << "";
        QTest::newRow("empty") << "" << 3 << "";
        // Non-ASCII text is written to the cell GBK-encoded and comes back to the clipboard
        // decoded.
        QTest::newRow("chinese") << "账号一" << 5 << "账号一";
        // The row-number column is never set by the test and copies the number the table gives the
        // row, "1".
        QTest::newRow("row number") << "" << 1 << "1";
    }
    void doubleClickCopiesCell()
    {
        QFETCH(QString, text);
        QFETCH(int, column);
        QFETCH(QString, copied);
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addRows(book, 1);
        RecordTableView* view = book->table();
        if (column != 1) {
            view->setCellText(1, column, Gbk::encode(text));
        }
        // Seeds the clipboard with a known value so that "untouched" can be checked.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // Keeps the last tip's text, so the no-copy cases can show that no new tip replaced it.
        const QString tipBefore = book->tipBox()->lastShownText();
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, 1, column));
        if (copied.isEmpty()) {
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
            QCOMPARE(book->tipBox()->lastShownText(), tipBefore);
        } else {
            QCOMPARE(QGuiApplication::clipboard()->text(), copied);
            QCOMPARE(book->tipBox()->lastShownText(), QStringLiteral("已复制到剪贴板"));
        }
        // Cancels any editor the double-click opened, so no edit is left open when the window
        // closes.
        if (QWidget* editor = view->findChild<QLineEdit*>()) {
            QTest::keyClick(editor, Qt::Key_Escape);
        }
    }

    void openAddressButton_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("opened");
        QTest::newRow("https") << "https://example.com/x"
                               << "https://example.com/x";
        QTest::newRow("bare host") << "example.com"
                                   << "http://example.com";
        // A path without an http or https scheme is refused, and so is an empty address.
        QTest::newRow("file path") << "/usr/bin/xterm"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void openAddressButton()
    {
        QFETCH(QString, address);
        QFETCH(QString, opened);
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addRows(book, 1);
        RecordTableView* view = book->table();
        view->setCellText(1, 9, Gbk::encode(address));
        env.fakes.notices.clear();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, 1, 10));
        // Every click on the button first shows a hint with the single button 确定 that closes
        // itself after 1000 ms, whether or not the address opens.
        QVERIFY(!env.fakes.notices.isEmpty());
        const NoticeRequest first = env.fakes.notices.first();
        QCOMPARE(first.body, QStringLiteral("如果打不开网址，请检查网址是否错误"));
        QCOMPARE(first.buttons, QStringList { QStringLiteral("确定") });
        QCOMPARE(first.autoCloseMs, 1000);
        if (opened.isEmpty()) {
            QVERIFY(env.fakes.openedUrls.isEmpty());
            // A refused address adds its refusal as the last notice and opens nothing.
            QCOMPARE(env.fakes.notices.last().body, QStringLiteral("只能打开 http:// 或 https:// 开头的网址"));
        } else {
            QCOMPARE(env.fakes.openedUrls, QList<QUrl> { QUrl(opened) });
            // A successful open shows only the hint.
            QCOMPARE(env.fakes.notices.size(), 1);
        }
    }

    void pressOnButtonReleasedElsewhereOpensNothing()
    {
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addRows(book, 1);
        RecordTableView* view = book->table();
        view->setCellText(1, 9, "https://example.com");
        env.fakes.notices.clear();
        // The press is on the button cell but the release is on the address cell, and together
        // they neither show a hint nor open anything.
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, cellCentre(view, 1, 10));
        QTest::mouseMove(view->viewport(), cellCentre(view, 1, 9));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, cellCentre(view, 1, 9));
        QVERIFY(env.fakes.notices.isEmpty());
        QVERIFY(env.fakes.openedUrls.isEmpty());
    }

    void clearAllAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("cleared");
        // Answer 1 confirms the clear, while 2 (cancel) and 0 (box closed) keep both rows.
        QTest::newRow("confirmed") << 1 << true;
        QTest::newRow("cancelled") << 2 << false;
        QTest::newRow("closed") << 0 << false;
    }
    void clearAllAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(bool, cleared);
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        // After a read, 按钮EX1读取 is disabled, and the test relies on that.
        QTest::mouseClick(button(book, "按钮EX1读取"), Qt::LeftButton);
        QVERIFY(!button(book, "按钮EX1读取")->isEnabled());
        setHiding(book, false);
        addRows(book, 2);
        env.fakes.notices.clear();
        env.fakes.answers = { answer };
        QTest::mouseClick(button(book, "按钮EX1清除所有"), Qt::LeftButton);
        QCOMPARE(env.fakes.notices.size(), 1);
        // The whole question sits in the heading, with a CR LF line break, and the body stays
        // empty.
        QCOMPARE(env.fakes.notices.first().heading,
            QStringLiteral("提示:确定删除所有？如果删掉了，又后悔了，\r\n请重新读取，不要点击保存"));
        QVERIFY(env.fakes.notices.first().body.isEmpty());
        QCOMPARE(book->table()->rowCount(), cleared ? 0 : 2);
        // A confirmed clear enables 按钮EX1读取 again, so the rows can be read back. A refused clear
        // leaves it disabled.
        QCOMPARE(button(book, "按钮EX1读取")->isEnabled(), cleared);
    }

    void saveClearLoadRoundTrip()
    {
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addRows(book, 2);
        RecordTableView* view = book->table();
        fillRow(view, 1, QStringLiteral("甲"));
        fillRow(view, 2, QStringLiteral("乙"));
        // A 300-byte address in row 2 checks that long cells survive the save and the load.
        view->setCellText(2, 9, Text(300, 'u'));

        env.fakes.notices.clear();
        // Answer 2 cancels the save at its question, so the question is the only notice.
        env.fakes.answers = { 2 };
        QTest::mouseClick(button(book, "按钮EX1保存"), Qt::LeftButton);
        QCOMPARE(env.fakes.notices.size(), 1); // cancelled: nothing more

        env.fakes.answers = { 1 };
        QTest::mouseClick(button(book, "按钮EX1保存"), Qt::LeftButton);
        QCOMPARE(env.fakes.notices.last().heading, QStringLiteral("提示 :"));
        QCOMPARE(env.fakes.notices.last().body, QStringLiteral("保存成功"));

        // The store holds no password in the clear.
        QFile store(env.path("abcdata.edb"));
        QVERIFY(store.open(QIODevice::ReadOnly));
        QVERIFY(!store.readAll().contains(Gbk::encode(QStringLiteral("甲4"))));

        env.fakes.answers = { 1 };
        QTest::mouseClick(button(book, "按钮EX1清除所有"), Qt::LeftButton);
        // Hiding is switched on before reading, so the loaded passwords arrive masked and
        // realPasswords shows them.
        setHiding(book, true);
        QTest::mouseClick(button(book, "按钮EX1读取"), Qt::LeftButton);
        QCOMPARE(view->rowCount(), 2);
        QCOMPARE(shownText(view, 2, 4), QStringLiteral("***********"));
        QCOMPARE(realPasswords(book), (QList<Text> { Gbk::encode("甲4"), Gbk::encode("乙4") }));
        setHiding(book, false);
        QCOMPARE(view->getCellText(2, 9), Text(300, 'u'));
        QCOMPARE(view->getCellText(1, 2), Gbk::encode(QStringLiteral("甲2")));
        // The button column comes back holding its 打开网址 text.
        QCOMPARE(view->getCellText(2, 10), Gbk::encode(QStringLiteral("打开网址")));
    }

    void exportAndImportThroughDialogs()
    {
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addRows(book, 2);
        RecordTableView* view = book->table();
        fillRow(view, 1, QStringLiteral("a"));
        fillRow(view, 2, QStringLiteral("账"));

        // Cancelled: nothing written, nothing shown but the session's one word on clear text.
        env.fakes.notices.clear();
        // With no export file queued the dialog counts as cancelled. The only notice is the
        // warning about clear text, and the dialog started in the test folder.
        QTest::mouseClick(button(book, "按钮EX1导出账号密码"), Qt::LeftButton);
        QCOMPARE(env.fakes.notices.size(), 1);
        QVERIFY(env.fakes.notices.first().body.startsWith(QStringLiteral("导出的文件以明文保存全部密码")));
        QCOMPARE(env.fakes.dialogDirectories, QStringList { env.dir.path() });

        const QString file = env.path("out.txt");
        env.fakes.exportChoices = { file };
        QTest::mouseClick(button(book, "按钮EX1导出账号密码"), Qt::LeftButton);
        QCOMPARE(env.fakes.notices.last().heading, QStringLiteral("提示"));
        // The path in the message uses the platform's native separators.
        QCOMPARE(
            env.fakes.notices.last().body, QStringLiteral("已导出 2 行到：\n%1").arg(QDir::toNativeSeparators(file)));
        QFile out(file);
        QVERIFY(out.open(QIODevice::ReadOnly));
        // Two rows give 16 occurrences of "--", eight for each exported row.
        QCOMPARE(out.readAll().count("--"), 16);

        // The chosen file's folder does not exist, so the export reports that it cannot write the
        // file.
        env.fakes.exportChoices = { env.path("missing-folder/out.txt") };
        QTest::mouseClick(button(book, "按钮EX1导出账号密码"), Qt::LeftButton);
        QCOMPARE(env.fakes.notices.last().body, QStringLiteral("导出失败：无法写入该文件"));

        // Imports in hiding mode, so the appended rows must arrive masked.
        setHiding(book, true);
        env.fakes.notices.clear();
        env.fakes.importChoices = { file };
        QTest::mouseClick(button(book, "按钮EX1导入账号密码"), Qt::LeftButton);
        // The import shows no notice on success, and the clear-text warning is not shown again.
        QVERIFY(env.fakes.notices.isEmpty());
        // The file's two rows are appended after the two already there and numbered on, so row 4
        // is "4" and its password is "账4".
        QCOMPARE(view->rowCount(), 4);
        QCOMPARE(view->getCellText(4, 1), QByteArray("4"));
        QCOMPARE(shownText(view, 4, 4), QStringLiteral("***********"));
        QCOMPARE(realPasswords(book).size(), 4);
        QCOMPARE(realPasswords(book).last(), Gbk::encode(QStringLiteral("账4")));

        env.fakes.importChoices = { env.path("no-such-file.txt") };
        QTest::mouseClick(button(book, "按钮EX1导入账号密码"), Qt::LeftButton);
        // A missing file gives a single failure notice, and the table keeps its 4 rows.
        QCOMPARE(env.fakes.bodies(), QStringList { QStringLiteral("导入失败：无法读取该文件") });
        QCOMPARE(view->rowCount(), 4);
    }

    // A cell the file cannot carry back: the export asks first, and writes nothing when cancelled.
    void exportAsksBeforeLosingACell_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("written");
        // Answer 2 cancels the export and answer 0 closes the box. Neither writes the file, and
        // only answer 1 exports anyway.
        QTest::newRow("cancel export") << 2 << false;
        QTest::newRow("close the box") << 0 << false;
        QTest::newRow("export anyway") << 1 << true;
    }
    void exportAsksBeforeLosingACell()
    {
        QFETCH(int, answer);
        QFETCH(bool, written);
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addRows(book, 3);
        RecordTableView* view = book->table();
        fillRow(view, 1, QStringLiteral("a"));
        fillRow(view, 2, QStringLiteral("b"));
        // Row 2's password ends in "-", and row 3's column 3 below contains "--". The question
        // names only row 2's password, the first such cell in row order.
        view->setCellText(2, 4, "pass-");
        view->setCellText(3, 3, "pa--ss");

        const QString file = env.path("out.txt");
        env.fakes.exportChoices = { file };
        // The first answer, 1, goes to the clear-text warning, and the second goes to the question
        // about the cell.
        env.fakes.answers = { 1, answer }; // 继续导出 to the session's word on clear text
        env.fakes.notices.clear();
        QTest::mouseClick(button(book, "按钮EX1导出账号密码"), Qt::LeftButton);
        // Removes the warning so that the first notice left is the question.
        env.fakes.notices.removeFirst();
        const NoticeRequest question = env.fakes.notices.first();
        QCOMPARE(question.heading, QStringLiteral("提示"));
        QCOMPARE(question.body,
            QStringLiteral("第2行“密码”中含有“--”、以“-”结尾或含有零字节，导出后再导入会错位。是否仍然导出？"));
        QCOMPARE(question.buttons, (QStringList { QStringLiteral("仍然导出"), QStringLiteral("取消导出") }));
        QCOMPARE(QFile::exists(file), written);
        // Counted after the warning was removed: the question alone, or the question plus the
        // success notice.
        QCOMPARE(env.fakes.bodies().size(), written ? 2 : 1);
        if (written) {
            QVERIFY(env.fakes.notices.last().body.startsWith(QStringLiteral("已导出 3 行到：")));
        }

        // A table every cell of which comes back is written without a question.
        view->setCellText(2, 4, "pass");
        view->setCellText(3, 3, "pass");
        // Queues the file again for this export.
        env.fakes.exportChoices = { file };
        env.fakes.notices.clear();
        QTest::mouseClick(button(book, "按钮EX1导出账号密码"), Qt::LeftButton);
        // With every cell exportable there is no question, and the clear-text warning is not
        // repeated, so the success message is the only body.
        QCOMPARE(env.fakes.bodies(),
            QStringList { QStringLiteral("已导出 3 行到：\n%1").arg(QDir::toNativeSeparators(file)) });
    }

    void importRefusesAHugeFile()
    {
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addRows(book, 1);
        const QString path = env.path("huge.txt");
        QFile huge(path);
        // resize to 1 << 30 bytes gives a 1024 MB file without writing any data into it.
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(1) << 30));
        huge.close();
        env.fakes.importChoices = { path };
        env.fakes.notices.clear();
        QTest::mouseClick(button(book, "按钮EX1导入账号密码"), Qt::LeftButton);
        // The message gives the size, 1073741824 bytes as 1024 MB, against the 256 MB limit. The
        // table keeps its one row.
        QCOMPARE(env.fakes.bodies(), QStringList { QStringLiteral("导入失败：文件太大（1024 MB，最大 256 MB）") });
        QCOMPARE(book->table()->rowCount(), 1);
    }
};

// Builds the application object and runs every private slot. The moc include after it is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestRecordBookWindow)
#include "TestRecordBookWindow.moc"
