// SPDX-License-Identifier: GPL-3.0-or-later

// What a screen reader finds in the record table: column headers, the rows marked for deletion as the
// selected rows, and row numbers shown whole.
#include "book/RecordTableModel.h"
#include "gui/RecordTableView.h"

#include <QAccessible>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include <memory>

namespace
{
    const char* const kTitles[] = { "序号", "账号类别", "账号", "密码", "网址" };

    // Returns the selected rows sorted ascending, so they can be compared with the list literals
    // in markedRowsAreTheSelectedRows whatever order the table interface reports them in.
    QList<int> selectedRows(QAccessibleTableInterface* table)
    {
        QList<int> rows = table->selectedRows();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
} // namespace

class TestTableAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // init runs before every test function and cleanup destroys the view after it, so each
        // test starts with an empty table of five columns and no marks.
        m_view = std::make_unique<RecordTableView>();
        for (const char* title : kTitles) {
            // Every column starts 80 pixels wide; rowNumbersShowWhole checks that column 0 widens
            // past this for long row numbers and returns to exactly 80 once the rows are gone.
            m_view->addColumn(80, QString::fromUtf8(title), RecordTableModel::ColumnKind::Editable);
        }
        m_view->setNumberColumn(1);
        m_view->resize(500, 300);
        m_view->show();
        // The view must be shown and exposed before the tests read visualRect, columnWidth or the
        // accessibility tree, all of which depend on a laid-out widget.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void cleanup() { m_view.reset(); }

    void columnTitlesAreColumnHeaders()
    {
        // Three rows, so that cellAt(1, c) reads a middle row rather than the first or last one.
        for (int i = 0; i < 3; ++i) {
            m_view->appendRow();
        }
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(m_view.get());
        QVERIFY(accessible);
        QAccessibleTableInterface* table = accessible->tableInterface();
        QVERIFY(table);
        // Five columns, one for each entry of kTitles, and the accessible rows are exactly the
        // appended rows.
        QCOMPARE(table->columnCount(), 5);
        QCOMPARE(table->rowCount(), 3);
        for (int c = 0; c < 5; ++c) {
            QCOMPARE(table->columnDescription(c), QString::fromUtf8(kTitles[c]));
            QAccessibleInterface* cell = table->cellAt(1, c);
            QVERIFY(cell && cell->tableCellInterface());
            const QList<QAccessibleInterface*> headers = cell->tableCellInterface()->columnHeaderCells();
            QCOMPARE(headers.size(), 1);
            // The name is copied into a QString before the header interfaces are freed, because
            // the comparison below runs after they are gone.
            const QString name = headers.first()->text(QAccessible::Name);
            // Qt hands header cells over unregistered: the caller frees them, through the registry.
            for (QAccessibleInterface* header : headers) {
                QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(header));
            }
            // The comparison comes after the loop, so a mismatch, which returns from the test at
            // once, still leaves no header interface unfreed.
            QCOMPARE(name, QString::fromUtf8(kTitles[c]));
        }
    }

    // The marks that delete uses, through every way they change.
    void markedRowsAreTheSelectedRows()
    {
        for (int i = 0; i < 6; ++i) {
            m_view->appendRow();
        }
        QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(m_view.get())->tableInterface();
        QCOMPARE(table->selectedRowCount(), 0);

        // setRowSelected counts rows from 1 and the accessible table counts from 0, so marking
        // rows 2 and 5 must report selected rows 1 and 4.
        m_view->setRowSelected(2, true);
        m_view->setRowSelected(5, true);
        QCOMPARE(selectedRows(table), (QList<int> { 1, 4 }));
        QVERIFY(table->isRowSelected(4));
        QVERIFY(!table->isRowSelected(0));
        // Selection covers whole rows: a cell in any column of a marked row reads as selected, and
        // a cell of an unmarked row does not.
        QVERIFY(table->cellAt(1, 3)->tableCellInterface()->isSelected());
        QVERIFY(!table->cellAt(0, 3)->tableCellInterface()->isSelected());

        m_view->setRowSelected(2, false);
        QCOMPARE(selectedRows(table), (QList<int> { 4 }));

        // Removal: the rows left are unmarked, and so unselected.
        m_view->setRowSelected(1, true);
        // Rows 1 and 5 are marked at this point (row 2 was unmarked above), so removing them
        // leaves 6 - 2 = 4 rows.
        m_view->removeSelectedRows();
        QCOMPARE(m_view->rowCount(), 4);
        QCOMPARE(table->selectedRowCount(), 0);

        // Rows 3 and 4 of the four rows left are accessible rows 2 and 3.
        m_view->setRowSelected(3, true);
        m_view->setRowSelected(4, true);
        QCOMPARE(selectedRows(table), (QList<int> { 2, 3 }));
        // Row 0 clears every mark.
        m_view->setRowSelected(0, false);
        QCOMPARE(table->selectedRowCount(), 0);
    }

    void manyScatteredMarksAreRemovedUnselected()
    {
        RecordTableModel* model = m_view->recordModel();
        // The 500 default-constructed RowTexts are added to the model in one call instead of
        // through appendRow.
        QList<RecordTableModel::RowTexts> rows(500);
        model->appendRows(rows);
        // Marks rows 1, 3, …, 499: 250 marks, none of them next to another, so the removal has to
        // handle many separate rows rather than one block.
        for (int r = 1; r <= 500; r += 2) {
            m_view->setRowSelected(r, true);
        }
        QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(m_view.get())->tableInterface();
        QCOMPARE(table->selectedRowCount(), 250);
        m_view->removeSelectedRows();
        // 500 - 250 = 250 rows are left after the removal, and none of them carries a mark.
        QCOMPARE(m_view->rowCount(), 250);
        QCOMPARE(table->selectedRowCount(), 0);
    }

    void rowNumbersShowWhole_data()
    {
        QTest::addColumn<int>("rows");
        // With 9 rows the widest number is "9", which fits in 80 pixels, so column 0 keeps its
        // layout width; with 100000 rows the last row shows six digits.
        QTest::newRow("few rows keep the layout width") << 9;
        QTest::newRow("100000") << 100000;
    }
    void rowNumbersShowWhole()
    {
        QFETCH(int, rows);
        RecordTableModel* model = m_view->recordModel();
        QList<RecordTableModel::RowTexts> texts(rows);
        // Only the last row gets a number in its first text, and it holds the largest count, so it
        // is the widest text column 0 has to fit.
        texts.last()[0] = QByteArray::number(rows);
        model->appendRows(texts);

        const QString number = QString::number(rows);
        QStyleOptionViewItem option;
        option.initFrom(m_view.get());
        // The option describes the last row's column 0 cell exactly as the view places and draws
        // it, so that the style's text rectangle matches the one actually painted.
        option.rect = m_view->visualRect(model->index(rows - 1, 0));
        option.text = number;
        option.features = QStyleOptionViewItem::HasDisplay;
        option.font = m_view->font();
        option.fontMetrics = m_view->fontMetrics();
        option.widget = m_view.get();
        QStyle* style = m_view->style();
        // The room the style leaves for a cell's text, as it draws it.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view.get()) + 1;
        const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &option, m_view.get()).width() - 2 * margin;
        // elidedText returns the string unchanged only when it fits in room, so this passes only
        // if the column is wide enough for every digit.
        QCOMPARE(m_view->fontMetrics().elidedText(number, Qt::ElideRight, room), number);
        QVERIFY(m_view->columnWidth(0) >= 80);

        // Fewer rows again: back to the layout width.
        m_view->removeAllRows();
        // Once no rows are left, the width must come back to exactly 80, not just stay above it.
        QCOMPARE(m_view->columnWidth(0), 80);
    }

private:
    std::unique_ptr<RecordTableView> m_view;
};

QTEST_MAIN(TestTableAccessibility)
#include "TestTableAccessibility.moc"
