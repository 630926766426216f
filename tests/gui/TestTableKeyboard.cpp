// SPDX-License-Identifier: GPL-3.0-or-later

// The record table without the mouse, and what it draws: the current cell and its keys, the cell editor's
// copies through the secret clipboard, what a screen reader hears, the find frame, the last row in view.
#include "gui/QtTranslation.h"
#include "gui/RecordBookWindow.h"
#include "gui/RecordTableView.h"
#include "widgets/EditBox.h"
#include "widgets/SecretClipboard.h"
#include "widgets/TipBox.h"

#include "support/TestEnvironment.h"
#include "support/WindowTestHelpers.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace
{

    // A book out of hiding mode with `rows` rows; cell (r, c) holds "r<r>c<c>". The table has the keyboard.
    RecordBookWindow* bookWithRows(int rows)
    {
        // Hiding mode is switched off before any rows are added; with hiding on the password cells
        // show a mask, as spaceMarksAndCtrlCCopies checks.
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        auto* add = book->findChild<QPushButton*>(QStringLiteral("按钮EX1新建"));
        RecordTableView* view = book->table();
        // Rows and columns are counted from 1 here; columns 2 to 9 get text, so cell (2, 3) holds
        // "r2c3", while columns 1 and 10 are left as the add button made them.
        for (int r = 1; r <= rows; ++r) {
            QTest::mouseClick(add, Qt::LeftButton);
            for (int c = 2; c <= 9; ++c) {
                // setCellText takes bytes, hence the conversion of the ASCII text to Latin-1.
                view->setCellText(r, c, QStringLiteral("r%1c%2").arg(r).arg(c).toLatin1());
            }
        }
        // The view takes the keyboard so that the key clicks in the tests reach it and not a
        // button.
        view->setFocus();
        return book;
    }

    void setCurrent(RecordTableView* view, int row, int column)
    {
        // Converts the tests' 1-based (row, column) to the model's 0-based index: (5, 4) becomes
        // index(4, 3).
        view->setCurrentIndex(view->model()->index(row - 1, column - 1));
    }

    QPoint current(RecordTableView* view)
    {
        const QModelIndex index = view->currentIndex();
        // The result's x is the 1-based row and its y the 1-based column, not a screen position;
        // the expected QPoints in the key tests follow this order.
        return QPoint(index.row() + 1, index.column() + 1);
    }

    bool isSecret(const QMimeData* data)
    {
        return isMarkedSecret(data);
    }

    QLineEdit* openEditor(RecordTableView* view)
    {
        // Returns the first line edit among the view's children, or null while no cell editor is
        // open; the tests poll it with QTRY because the editor can appear after the key event.
        return view->findChild<QLineEdit*>();
    }
} // namespace

class TestTableKeyboard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(QtTranslation::installChinese()); }
    void cleanup() { closeAllWindows(); }

    // Qt's own keys move the current cell: (row, column) after the key, from (5, 4) of 30 rows.
    void keysMoveTheCurrentCell_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QPoint>("expected"); // row -1: below row 14 (a page down)
        // From (5, 4): Down and Up change the row by one, Right and Left the column by one, Home
        // goes to column 1 and End to column 10, the last one; Ctrl+End goes to row 30, column 10.
        QTest::newRow("down") << int(Qt::Key_Down) << 0 << QPoint(6, 4);
        QTest::newRow("up") << int(Qt::Key_Up) << 0 << QPoint(4, 4);
        QTest::newRow("right") << int(Qt::Key_Right) << 0 << QPoint(5, 5);
        QTest::newRow("left") << int(Qt::Key_Left) << 0 << QPoint(5, 3);
        QTest::newRow("home") << int(Qt::Key_Home) << 0 << QPoint(5, 1);
        QTest::newRow("end") << int(Qt::Key_End) << 0 << QPoint(5, 10);
        QTest::newRow("ctrl+end") << int(Qt::Key_End) << int(Qt::ControlModifier) << QPoint(30, 10);
        QTest::newRow("page down") << int(Qt::Key_PageDown) << 0 << QPoint(-1, 4);
    }
    void keysMoveTheCurrentCell()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QPoint, expected);
        TestEnvironment env;
        RecordTableView* view = bookWithRows(30)->table();
        setCurrent(view, 5, 4);
        QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // How far Page Down moves depends on how many rows fit in the viewport, so that row only
        // checks that the current row went past 14 and that the column stayed 4.
        if (expected.x() == -1) {
            QVERIFY2(current(view).x() > 14, qPrintable(QString::number(current(view).x())));
            QCOMPARE(current(view).y(), expected.y());
        } else {
            QCOMPARE(current(view), expected);
        }
        // The current cell is framed in its own colour, and in view.
        const QRect cell = view->visualRect(view->currentIndex());
        // The key must also scroll the view so that the whole current cell lies inside the
        // viewport.
        QVERIFY(view->viewport()->rect().contains(cell));
        const QImage shot = view->viewport()->grab().toImage();
        bool framed = false;
        // Scans the row of pixels one below the cell's top edge across its width; a single pixel
        // in currentCellColour counts as the frame.
        for (int x = cell.left(); x <= cell.right() && !framed; ++x) {
            framed = QColor(shot.pixel(x, cell.top() + 1)) == RecordTableView::currentCellColour();
        }
        QVERIFY2(framed, "no frame drawn around the current cell");
    }

    // F2, Enter or typing edits the current cell; Enter keeps the text, Esc cancels.
    void keysEditTheCurrentCell_data()
    {
        QTest::addColumn<int>("startKey"); // 0: typing starts the edit
        QTest::addColumn<int>("endKey");
        QTest::addColumn<QByteArray>("expected");
        // F2 and Enter both open the editor on the existing text; the End key then puts "xy" after
        // it, giving "r2c3xy".
        QTest::newRow("F2, Enter") << int(Qt::Key_F2) << int(Qt::Key_Return) << QByteArray("r2c3xy");
        QTest::newRow("Enter, Enter") << int(Qt::Key_Return) << int(Qt::Key_Return) << QByteArray("r2c3xy");
        // Esc throws the edit away, so the cell keeps its original "r2c3".
        QTest::newRow("F2, Esc") << int(Qt::Key_F2) << int(Qt::Key_Escape) << QByteArray("r2c3");
        // Typing replaces the text instead of appending to it: "x" opens the editor holding "x",
        // then "y" follows, giving "xy".
        QTest::newRow("typing, Enter") << 0 << int(Qt::Key_Return) << QByteArray("xy");
    }
    void keysEditTheCurrentCell()
    {
        QFETCH(int, startKey);
        QFETCH(int, endKey);
        QFETCH(QByteArray, expected);
        TestEnvironment env;
        RecordTableView* view = bookWithRows(3)->table();
        setCurrent(view, 2, 3);
        if (startKey) {
            QTest::keyClick(view, Qt::Key(startKey));
            QTRY_VERIFY(openEditor(view));
            // The caret is moved to the end first, so the typed letters are appended to the old
            // text instead of replacing a selection.
            QTest::keyClick(openEditor(view), Qt::Key_End);
            QTest::keyClicks(openEditor(view), QStringLiteral("xy"));
        } else {
            QTest::keyClicks(view, QStringLiteral("x")); // goes on to the editor it opens
            QTRY_VERIFY(openEditor(view));
            QTest::keyClicks(openEditor(view), QStringLiteral("y"));
        }
        QTest::keyClick(openEditor(view), Qt::Key(endKey));
        // QTRY, because the editor may close after the end key has been handled rather than while
        // it is.
        QTRY_VERIFY(!view->isEditing());
        QCOMPARE(view->getCellText(2, 3), expected);
        // Neither Enter nor Esc adds a row or moves the current cell away from (2, 3).
        QCOMPARE(view->rowCount(), 3);
        QCOMPARE(current(view), QPoint(2, 3));
    }

    void spaceMarksAndCtrlCCopies()
    {
        TestEnvironment env;
        RecordBookWindow* book = bookWithRows(3);
        RecordTableView* view = book->table();
        // A 100 ms clear delay lets QTRY_COMPARE below see the clipboard emptied well inside its
        // timeout.
        book->secretClipboard()->setClearDelay(100);
        setCurrent(view, 2, 3);
        // Space toggles the mark of the current row: the first press marks row 2, the second
        // clears it.
        QTest::keyClick(view, Qt::Key_Space);
        QVERIFY(view->isRowSelected(2));
        QTest::keyClick(view, Qt::Key_Space);
        QVERIFY(!view->isRowSelected(2));

        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("r2c3"));
        QVERIFY(isSecret(QGuiApplication::clipboard()->mimeData()));
        QCOMPARE(book->tipBox()->lastShownText(), QStringLiteral("已复制到剪贴板"));
        // The copied text does not stay on the clipboard: once the clear delay has passed it reads
        // empty.
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString());

        // In hiding mode the password cell's copy is the real password; the cell keeps its mask.
        setHiding(book, true);
        view->setFocus();
        // Column 4 is the password column, which hiding mode masks; Ctrl+C copies the stored text
        // "r2c4" while the cell keeps showing its mask.
        setCurrent(view, 2, 4);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("r2c4"));
        QVERIFY(isSecret(QGuiApplication::clipboard()->mimeData()));
        QCOMPARE(shownText(view, 2, 4), QStringLiteral("***********"));
    }

    // Ctrl+Enter on 网址 and Enter on the button open the address after the same notice as a click.
    void keysOpenTheAddress_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("opens");
        // Column 9 holds the address and column 10 is its button; Enter alone on column 9 starts
        // an edit, and Ctrl+Enter on another column, such as 账号 in column 3, opens nothing.
        QTest::newRow("ctrl+enter on 网址") << 9 << int(Qt::ControlModifier) << true;
        QTest::newRow("enter on the button") << 10 << 0 << true;
        QTest::newRow("enter on 网址 edits") << 9 << 0 << false;
        QTest::newRow("ctrl+enter on 账号") << 3 << int(Qt::ControlModifier) << false;
    }
    void keysOpenTheAddress()
    {
        QFETCH(int, column);
        QFETCH(int, modifiers);
        QFETCH(bool, opens);
        TestEnvironment env;
        RecordTableView* view = bookWithRows(2)->table();
        view->setCellText(2, 9, "example.com");
        setCurrent(view, 2, column);
        // Notices raised while the book was opened are dropped, so that the count below sees only
        // the one this key causes.
        env.fakes.notices.clear();
        QTest::keyClick(view, Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
        if (opens) {
            QCOMPARE(env.fakes.notices.size(), 1);
            QCOMPARE(env.fakes.openedUrls, QList<QUrl> { QUrl(QStringLiteral("http://example.com")) });
        } else {
            QVERIFY(env.fakes.openedUrls.isEmpty());
        }
        // Whatever the key does, Enter must not mark the row the way Space does.
        QVERIFY(!view->isRowSelected(2));
    }

    // Tab leaves the table for the buttons, in the order they stand in, and comes back.
    void tabOrder()
    {
        TestEnvironment env;
        RecordBookWindow* book = bookWithRows(1);
        QTRY_COMPARE(QApplication::focusWidget(), book->table());
        QStringList visited;
        // Thirteen presses of Tab: twelve visits to the buttons and the check box, then one back
        // to the table, whose object name is the last entry.
        for (int i = 0; i < 13; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.append(QApplication::focusWidget()->objectName());
        }
        QCOMPARE(visited,
            (QStringList { "按钮EX1导出账号密码", "按钮EX1导入账号密码", "选择框EX1显示密码", "按钮EX1清除所有",
                "按钮EX1新建", "按钮EX1读取", "按钮EX1保存", "按钮EX1删除该行", "按钮EX1密码体检", "按钮EX1修改密码",
                "按钮EX1锁定", "按钮EX1较早版本", "超级列表框EX1" }));
    }

    // A screen reader finds the current cell as the table's focused child, wherever a press or a key put it;
    // a masked cell reads as its mask.
    void screenReaderFindsTheCurrentCell()
    {
        TestEnvironment env;
        RecordBookWindow* book = bookWithRows(3);
        RecordTableView* view = book->table();
        setHiding(book, true);
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
        QVERIFY(table);
        const auto focusedCell = [table] {
            QAccessibleInterface* cell = table->focusChild();
            return cell ? cell->text(QAccessible::Name) : QStringLiteral("<none>");
        };
        // Model index (1, 2) is row 2, column 3 in the tests' 1-based counting; the press lands on
        // its centre.
        const QPoint cell = view->visualRect(view->model()->index(1, 2)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(focusedCell(), QStringLiteral("r2c3"));
        // Right moves to column 4, the password column, so with hiding on the reader gets the mask
        // instead of "r2c4".
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(focusedCell(), QStringLiteral("***********"));
    }

    // The cell editor's copy and cut, by key and by its (Chinese) menu, go through the secret clipboard.
    void cellEditorCopiesSecretly_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("left"); // the editor's text afterwards
        QTest::newRow("ctrl+c") << "ctrl+c"
                                << "r1c4";
        QTest::newRow("ctrl+x") << "ctrl+x" << QString();
        QTest::newRow("menu copy") << "edit-copy"
                                   << "r1c4";
        QTest::newRow("menu cut") << "edit-cut" << QString();
    }
    void cellEditorCopiesSecretly()
    {
        QFETCH(QString, how);
        QFETCH(QString, left);
        TestEnvironment env;
        RecordBookWindow* book = bookWithRows(1);
        RecordTableView* view = book->table();
        book->secretClipboard()->setClearDelay(100);
        // The clipboard is seeded with other text, so the comparison below shows that the copy or
        // cut really replaced it.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        setCurrent(view, 1, 4);
        QTest::keyClick(view, Qt::Key_F2);
        QTRY_VERIFY(openEditor(view));
        QLineEdit* editor = openEditor(view);
        // Ctrl+A selects the whole text, so the copy or cut takes all of "r1c4".
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        if (how.startsWith(QStringLiteral("ctrl+"))) {
            QTest::keyClick(editor, how.endsWith('c') ? Qt::Key_C : Qt::Key_X, Qt::ControlModifier);
        } else {
            // A context-menu event with the keyboard as its reason, at (5, 5) inside the editor,
            // as a menu key would send it.
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), editor->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(editor, &event);
            // Lets the menu be created and shown before the test looks for it among the editor's
            // children.
            QCoreApplication::processEvents();
            QVERIFY2(openEditor(view) == editor, "the menu closed the editor");
            QMenu* menu = editor->findChild<QMenu*>();
            QVERIFY(menu);
            QAction* copy = menu->findChild<QAction*>(QStringLiteral("edit-copy"));
            QVERIFY(copy);
            // The copy action's text shows that the editor's menu uses the Chinese translation
            // installed in initTestCase.
            QCOMPARE(copy->text(), QStringLiteral("复制(&C)"));
            // how holds the object name of the action to trigger, edit-copy or edit-cut.
            menu->findChild<QAction*>(how)->trigger();
            menu->close();
        }
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("r1c4"));
        QVERIFY(isSecret(QGuiApplication::clipboard()->mimeData()));
        QCOMPARE(editor->text(), left);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString());
        // Esc cancels the edit, so even after a cut the cell keeps "r1c4".
        QTest::keyClick(editor, Qt::Key_Escape);
        QCOMPARE(view->getCellText(1, 4), QByteArray("r1c4"));
    }

    // The found row's frame is drawn in its own colour, not in the marks' colour.
    void findFrameStandsOutFromTheMark()
    {
        TestEnvironment env;
        RecordTableView* view = bookWithRows(3)->table();
        // Row 2 is both marked and the found row, so the frame has to be told apart from the mark
        // on the same row.
        view->setRowSelected(2, true);
        view->setMarkedRow(2);
        view->clearFocus();
        const QImage shot = view->viewport()->grab().toImage();
        // Model index (1, 4) is row 2, column 5; the pixel sampled is the top edge of that cell,
        // at its horizontal centre.
        const QRect row = view->visualRect(view->model()->index(1, 4));
        const QColor frame(shot.pixel(row.center().x(), row.top()));
        QCOMPARE(frame, RecordTableView::findFrameColour());
        // The frame must not take the highlight colour of the palette as well.
        QVERIFY(frame != view->palette().color(QPalette::Highlight));
    }

    // Rows added one by one: when the scroll bars appear, the new last row still shows whole.
    void lastRowStaysWholeWhenScrollBarsAppear()
    {
        TestEnvironment env;
        RecordBookWindow* book = bookWithRows(0);
        RecordTableView* view = book->table();
        auto* add = book->findChild<QPushButton*>(QStringLiteral("按钮EX1新建"));
        // Rows are added until the vertical scroll bar shows, with a cap of 30 so the loop ends
        // even if it never does.
        while (!view->verticalScrollBar()->isVisible() && view->rowCount() < 30) {
            QTest::mouseClick(add, Qt::LeftButton);
            QCoreApplication::processEvents();
        }
        QVERIFY(view->verticalScrollBar()->isVisible());
        // Checks the row that made the scroll bar appear, then adds one more row and checks that
        // one as well; processEvents lets the layout settle before each look.
        for (int extra = 0; extra < 2; ++extra) {
            QCoreApplication::processEvents();
            const QRect last = view->visualRect(view->model()->index(view->rowCount() - 1, 0));
            // The last row's bottom must lie above the viewport's height, so that no part of it is
            // cut off.
            QVERIFY2(last.bottom() < view->viewport()->height(),
                qPrintable(QStringLiteral("row %1 ends at %2 of %3")
                               .arg(view->rowCount())
                               .arg(last.bottom())
                               .arg(view->viewport()->height())));
            QTest::mouseClick(add, Qt::LeftButton);
        }
    }
};

QTEST_MAIN(TestTableKeyboard)
#include "TestTableKeyboard.moc"
