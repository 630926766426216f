// SPDX-License-Identifier: GPL-3.0-or-later

// Sorting the book by a column through the real window: a click on a title, Ctrl and the column's
// number, what moves with the rows, and what a screen reader hears.
#include "book/RecordTableModel.h"
#include "core/Gbk.h"
#include "gui/RecordBookWindow.h"
#include "gui/RecordTableView.h"

#include "support/FileSystem.h"
#include "support/TestEnvironment.h"
#include "support/WindowTestHelpers.h"

#include <QAccessible>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace
{

    // A book showing its passwords with one row per category, the password naming the row.
    RecordBookWindow* bookWithRows(const QStringList& categories)
    {
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        auto* add = book->findChild<QPushButton*>(QStringLiteral("按钮EX1新建"));
        RecordTableView* view = book->table();
        for (const QString& category : categories) {
            QTest::mouseClick(add, Qt::LeftButton);
            view->setCellText(view->rowCount(), 2, Gbk::encode(category));
            view->setCellText(view->rowCount(), 4, Gbk::encode(QStringLiteral("pw-") + category));
        }
        return book;
    }

    QStringList column(RecordTableView* view, int c)
    {
        QStringList cells;
        for (int r = 1; r <= view->rowCount(); ++r) {
            cells.append(Gbk::decode(view->getCellText(r, c)));
        }
        return cells;
    }

    void clickTitle(RecordTableView* view, int column)
    {
        QHeaderView* header = view->horizontalHeader();
        const int x = header->sectionViewportPosition(column - 1) + header->sectionSize(column - 1) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }

    // The accessible column header of a column: its name and what it says about the order.
    QString headerDescription(RecordTableView* view, int column)
    {
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
        // With a screen reader the view passes each reset on, which drops the cached cells; the offscreen
        // platform has none, so it is done here as Qt does it.
        if (table && table->tableInterface()) {
            QAccessibleTableModelChangeEvent reset(view, QAccessibleTableModelChangeEvent::ModelReset);
            table->tableInterface()->modelChange(&reset);
        }
        QAccessibleInterface* cell
            = table && table->tableInterface() ? table->tableInterface()->cellAt(0, column - 1) : nullptr;
        if (!cell || !cell->tableCellInterface()) {
            return QStringLiteral("<no cell>");
        }
        const QList<QAccessibleInterface*> headers = cell->tableCellInterface()->columnHeaderCells();
        const QString description = headers.isEmpty() ? QStringLiteral("<no header>")
                                                      : headers.first()->text(QAccessible::Name) + QLatin1Char('/')
                + headers.first()->text(QAccessible::Description);
        // Qt hands out header cells it does not keep: registering them makes them deletable.
        for (QAccessibleInterface* header : headers) {
            QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(header));
        }
        return description;
    }
} // namespace

class TestRecordBookSort : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { closeAllWindows(); }

    // A click sorts in pinyin order, the next one reverses; the rows are numbered again, the header
    // shows the order, and a saved book has changes again.
    void clickingATitleSortsAndReverses()
    {
        if (runsUnderWine()) {
            QSKIP("Wine's collation knows no pinyin order (Windows' zh-CN sort has it)");
        }
        TestEnvironment env;
        RecordBookWindow* book = bookWithRows({ "网易", "阿里", "腾讯", "百度" });
        RecordTableView* view = book->table();
        QTest::mouseClick(book->findChild<QPushButton*>(QStringLiteral("按钮EX1保存")), Qt::LeftButton);
        QVERIFY(!book->hasUnsavedChanges());

        clickTitle(view, 2);
        QCOMPARE(column(view, 2), (QStringList { "阿里", "百度", "腾讯", "网易" }));
        QCOMPARE(column(view, 4), (QStringList { "pw-阿里", "pw-百度", "pw-腾讯", "pw-网易" }));
        QCOMPARE(column(view, 1), (QStringList { "1", "2", "3", "4" }));
        QCOMPARE(view->horizontalHeader()->sortIndicatorSection(), 1);
        QCOMPARE(view->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(headerDescription(view, 2), QStringLiteral("账号类别/升序排列"));
        QVERIFY(book->hasUnsavedChanges());

        clickTitle(view, 2);
        QCOMPARE(column(view, 2), (QStringList { "网易", "腾讯", "百度", "阿里" }));
        QCOMPARE(view->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(headerDescription(view, 2), QStringLiteral("账号类别/降序排列"));

        // The button column's title sorts nothing and leaves the header as it was.
        clickTitle(view, 10);
        QCOMPARE(column(view, 2), (QStringList { "网易", "腾讯", "百度", "阿里" }));
        QCOMPARE(view->horizontalHeader()->sortIndicatorSection(), 1);

        // The row numbers as numbers: reversed, the rows come back to where the last sort put them, upside down.
        clickTitle(view, 1);
        QCOMPARE(column(view, 2), (QStringList { "网易", "腾讯", "百度", "阿里" }));
        clickTitle(view, 1);
        QCOMPARE(column(view, 2), (QStringList { "阿里", "百度", "腾讯", "网易" }));
        QCOMPARE(headerDescription(view, 1), QStringLiteral("序号/降序排列"));
    }

    // Ctrl and the column's number sort from the keyboard, as a click does.
    void keyboardSorts()
    {
        TestEnvironment env;
        RecordBookWindow* book = bookWithRows({ "b", "c", "a" });
        RecordTableView* view = book->table();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_4, Qt::ControlModifier);
        QCOMPARE(column(view, 2), (QStringList { "a", "b", "c" }));
        QCOMPARE(view->horizontalHeader()->sortIndicatorSection(), 3);
        QTest::keyClick(view, Qt::Key_4, Qt::ControlModifier);
        QCOMPARE(column(view, 2), (QStringList { "c", "b", "a" }));
    }

    // Marks for deletion and, in hiding mode, the hidden passwords travel with their rows: deleting
    // and showing the passwords afterwards touch the right rows.
    void marksAndHiddenPasswordsMoveWithTheirRows()
    {
        TestEnvironment env;
        RecordBookWindow* book = bookWithRows({ "c", "a", "b" });
        RecordTableView* view = book->table();
        view->setRowSelected(1, true); // "c"
        setHiding(book, true);
        clickTitle(view, 4); // by the passwords behind their masks
        QCOMPARE(column(view, 2), (QStringList { "a", "b", "c" }));
        QCOMPARE(realPasswords(book), (QList<Text> { "pw-a", "pw-b", "pw-c" }));
        QVERIFY(view->isRowSelected(3));
        QVERIFY(!view->isRowSelected(1));
        // What screen readers take for the selected rows follows too.
        QCOMPARE(view->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(view->selectionModel()->selectedRows().first().row(), 2);

        setHiding(book, false);
        QCOMPARE(column(view, 4), (QStringList { "pw-a", "pw-b", "pw-c" }));
        QTest::mouseClick(book->findChild<QPushButton*>(QStringLiteral("按钮EX1删除该行")), Qt::LeftButton);
        QCOMPARE(column(view, 2), (QStringList { "a", "b" }));
    }

    // Text typed into an open cell is that row's before the rows move.
    void anOpenEditEndsInItsRow()
    {
        TestEnvironment env;
        RecordBookWindow* book = bookWithRows({ "b", "a" });
        RecordTableView* view = book->table();
        const QPoint cell = view->visualRect(view->model()->index(0, 2)).center();
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell);
        auto* editor = view->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, "typed");
        clickTitle(view, 2);
        QCOMPARE(column(view, 2), (QStringList { "a", "b" }));
        QCOMPARE(column(view, 3), (QStringList { "", "typed" }));
    }
};

QTEST_MAIN(TestRecordBookSort)
#include "TestRecordBookSort.moc"
