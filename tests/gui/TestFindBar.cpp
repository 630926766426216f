// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Gbk.h"
#include "gui/FindBar.h"
#include "gui/LoginWindow.h"
#include "gui/RecordBookWindow.h"
#include "gui/RecordTableView.h"

#include "support/TestEnvironment.h"
#include "support/WindowTestHelpers.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace
{
    // Waits until the window is active so shortcuts such as Ctrl+F reach it; on failure qFail
    // records the failure and the book is still returned.
    RecordBookWindow* openActiveBook()
    {
        RecordBookWindow* book = openBook();
        book->activateWindow();
        if (!QTest::qWaitForWindowActive(book)) {
            QTest::qFail("the book window is not active", __FILE__, __LINE__);
        }
        return book;
    }

    // Rows of (account, password, address); the other fields stay empty.
    void addRows(RecordBookWindow* book, const QList<QStringList>& rows)
    {
        RecordTableView* view = book->table();
        for (const QStringList& row : rows) {
            // Each new row is added with the window's own new button before its cells are filled.
            QTest::mouseClick(book->findChild<QPushButton*>(QStringLiteral("按钮EX1新建")), Qt::LeftButton);
            // Rows are numbered from 1 here, so after the click the row count is the new row's
            // number.
            const int r = view->rowCount();
            view->setCellText(r, 3, Gbk::encode(row.at(0)));
            view->setCellText(r, 4, Gbk::encode(row.at(1)));
            // Columns 3, 4 and 9 take account, password and address, each given as Gbk::encode
            // text.
            view->setCellText(r, 9, Gbk::encode(row.at(2)));
        }
    }

    int currentRow(RecordBookWindow* book)
    {
        // Converts the 0-based model row to the table's 1-based number; no current index gives -1
        // + 1 = 0.
        return book->table()->currentIndex().row() + 1;
    }

    QString status(RecordBookWindow* book)
    {
        return book->findBar()->statusLabel()->text();
    }
} // namespace

class TestFindBar : public QObject
{
    Q_OBJECT
private slots:
    // Closing every window after each test lets the next one open a fresh book.
    void cleanup() { closeAllWindows(); }

    void findsWithKeysAndLeavesMarksAndLayoutAlone()
    {
        TestEnvironment env;
        RecordBookWindow* book = openActiveBook();
        setHiding(book, false);
        // "GAME" matches row 1's account and row 3's address regardless of case; row 2 has it only
        // in its password and row 4 not at all, so the search finds two rows, 1 and 3.
        addRows(book,
            {
                { "Game-one", "pw", "" },
                { "mail", "gamepass", "" },
                { "其他", "x", "https://GAME.example" },
                { "游戏账号", "y", "" },
            });
        RecordTableView* view = book->table();
        // Row 2 is marked so the test can later show that finding never touches these marks.
        view->setRowSelected(2, true);

        // Geometry of each direct child except the bar is recorded, to prove that opening and
        // closing the bar moves nothing else.
        QHash<QWidget*, QRect> layout;
        for (QWidget* child : book->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child != book->findBar()) {
                layout.insert(child, child->geometry());
            }
        }

        QTest::keyClick(book, Qt::Key_F, Qt::ControlModifier);
        FindBar* bar = book->findBar();
        QVERIFY(bar->isVisible());
        QLineEdit* box = bar->findBox();
        QTRY_VERIFY(box->hasFocus());
        // Over the bottom edge of the table, inside it, just below the rows.
        const QRect barInBook(bar->mapTo(book, QPoint(0, 0)), bar->size());
        const QRect viewportInBook(view->viewport()->mapTo(book, QPoint(0, 0)), view->viewport()->size());
        QVERIFY(view->geometry().contains(barInBook));
        // The bar starts right under the shrunken viewport, filling the space the rows give up.
        QCOMPARE(barInBook.top(), viewportInBook.bottom() + 1);
        for (auto it = layout.cbegin(); it != layout.cend(); ++it) {
            QCOMPARE(it.key()->geometry(), it.value());
        }

        // Letters in either case; the password column is not searched.
        QTest::keyClicks(box, QStringLiteral("GAME"));
        QCOMPARE(currentRow(book), 1);
        QCOMPARE(status(book), QStringLiteral("第 1 / 2 个"));
        QCOMPARE(view->markedRow(), 1);

        // With matches at rows 1 and 3, Return, Enter and F3 go forward and Shift goes back; from
        // 3, forward wraps to 1, and from 1, back goes to 3.
        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int row;
        } steps[] = {
            { Qt::Key_Return, {}, 3 },
            { Qt::Key_Return, {}, 1 }, // wraps round
            { Qt::Key_Return, Qt::ShiftModifier, 3 },
            { Qt::Key_F3, {}, 1 },
            { Qt::Key_F3, Qt::ShiftModifier, 3 },
            { Qt::Key_Enter, Qt::ShiftModifier, 1 },
        };
        for (const auto& step : steps) {
            QTest::keyClick(box, step.key, step.modifiers);
            QCOMPARE(currentRow(book), step.row);
            // Row 1 is match 1 of 2 and row 3 is match 2 of 2.
            QCOMPARE(status(book), QStringLiteral("第 %1 / 2 个").arg(step.row == 1 ? 1 : 2));
        }

        // Typing on keeps a row that still matches.
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(currentRow(book), 3);
        // "GAME.ex" now matches only row 3's address, so the current row stays and the count drops
        // to one.
        QTest::keyClicks(box, QStringLiteral(".ex"));
        QCOMPARE(currentRow(book), 3);
        QCOMPARE(status(book), QStringLiteral("第 1 / 1 个"));

        box->clear();
        // Both characters arrive as the text of a single key event with no key code; they match
        // only row 4's account.
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QStringLiteral("游戏"), Qt::NoModifier);
        QCOMPARE(currentRow(book), 4);
        box->clear();
        QTest::keyClicks(box, QStringLiteral("gamepass"));
        // "gamepass" appears only in row 2's password, which is not searched, so the mark clears
        // to 0.
        QCOMPARE(status(book), QStringLiteral("未找到"));
        QCOMPARE(view->markedRow(), 0);

        // The marks that delete uses never moved.
        for (int r = 1; r <= 4; ++r) {
            QCOMPARE(view->isRowSelected(r), r == 2);
        }

        QTest::keyClick(box, Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
        for (auto it = layout.cbegin(); it != layout.cend(); ++it) {
            QCOMPARE(it.key()->geometry(), it.value());
        }
    }

    void hiddenPasswordsAreNotFound()
    {
        TestEnvironment env;
        RecordBookWindow* book = openActiveBook();
        setHiding(book, false);
        // Row b's password itself holds asterisks; with hiding turned on, a search for "*" must
        // still find nothing.
        addRows(book, { { "a", "secret", "" }, { "b", "***", "" } });
        setHiding(book, true);
        QTest::keyClick(book, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(book->findBar()->findBox(), QStringLiteral("*"));
        QCOMPARE(status(book), QStringLiteral("未找到"));
    }

    void aFarRowIsScrolledIntoView()
    {
        TestEnvironment env;
        RecordBookWindow* book = openActiveBook();
        setHiding(book, false);
        QList<QStringList> rows;
        for (int i = 1; i <= 300; ++i) {
            rows.append({ QStringLiteral("user%1").arg(i), "", "" });
        }
        addRows(book, rows);
        RecordTableView* view = book->table();
        view->scrollToRow(1);
        const int rowsHeight = view->viewport()->height();
        QTest::keyClick(book, Qt::Key_F, Qt::ControlModifier);
        // Opening the bar takes exactly its own height from the rows' viewport.
        QCOMPARE(view->viewport()->height(), rowsHeight - book->findBar()->height());
        QTest::keyClicks(book->findBar()->findBox(), QStringLiteral("user250"));
        QCOMPARE(currentRow(book), 250);
        // Row 250 is model row 249; its cell must lie wholly inside the viewport after the search
        // scrolls to it.
        QVERIFY(view->viewport()->rect().contains(view->visualRect(view->model()->index(249, 1))));

        // The last row too: the rows scroll above the bar, never under it.
        QLineEdit* box = book->findBar()->findBox();
        box->clear();
        QTest::keyClicks(box, QStringLiteral("user300"));
        QCOMPARE(currentRow(book), 300);
        const QRect last = view->visualRect(view->model()->index(299, 1));
        QVERIFY(view->viewport()->rect().contains(last));
        const QRect lastInBook(view->viewport()->mapTo(book, last.topLeft()), last.size());
        const QRect barInBook(book->findBar()->mapTo(book, QPoint(0, 0)), book->findBar()->size());
        QVERIFY(!lastInBook.intersects(barInBook));

        // Closed, the table has its whole height for rows again.
        QTest::keyClick(box, Qt::Key_Escape);
        // Closing the bar gives back the reserved space, so the viewport returns to its height
        // from before the bar was opened.
        QCOMPARE(view->bottomReserve(), 0);
        QCOMPARE(view->viewport()->height(), rowsHeight);
    }

    void findBoxIsNamedForScreenReaders()
    {
        TestEnvironment env;
        RecordBookWindow* book = openActiveBook();
        setHiding(book, false);
        addRows(book, { { "abc", "", "" } });
        QTest::keyClick(book, Qt::Key_F, Qt::ControlModifier);
        FindBar* bar = book->findBar();
        // Typing gives the box a value and sets the status to not found, so both accessible texts
        // can be checked.
        QTest::keyClicks(bar->findBox(), QStringLiteral("zzz"));
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(bar->findBox());
        QVERIFY(box);
        QCOMPARE(box->text(QAccessible::Name), QStringLiteral("查找"));
        QCOMPARE(box->text(QAccessible::Value), QStringLiteral("zzz"));
        QAccessibleInterface* statusLabel = QAccessible::queryAccessibleInterface(bar->statusLabel());
        // The status label's accessible name follows its visible text.
        QCOMPARE(statusLabel->text(QAccessible::Name), QStringLiteral("未找到"));
    }
};

QTEST_MAIN(TestFindBar)
#include "TestFindBar.moc"
