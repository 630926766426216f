// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/RecordTableModel.h"
#include "core/Gbk.h"
#include "support/FreedMemory.h"
#include "support/Gb18030.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using Kind = RecordTableModel::ColumnKind;
using RowList = QList<int>;

class TestRecordTableModel : public QObject
{
    Q_OBJECT
private slots:
    // Qt calls this before every test function, so each test starts with an empty ten-column model
    // and a fresh tester.
    void init();
    // The tester is destroyed before the model it watches, so it never holds a pointer to a model
    // that is gone.
    void cleanup();

    void columns();
    void operationsKeepModelConsistent();
    void setRowSelected_data();
    void setRowSelected();
    void removeSelectedRows_data();
    void removeSelectedRows();
    void removeManyScatteredRows();
    void outOfRangeCells_data();
    void outOfRangeCells();
    void deferredAppends();
    void repaintNotices();
    void gbkRoundTrip_data();
    void gbkRoundTrip();
    void cellsOfARowStayApart();
    void textTakenFromACellKeepsItsBytes_data();
    void textTakenFromACellKeepsItsBytes();
    void numberRows();
    void forEachRowGivesCellsInPlace();
    void columnTextIsEveryRowsCell();
    void editorCommitEncodes();
    void releasedRowsLeaveNoText_data();
    void releasedRowsLeaveNoText();
    void concealedRowsReachNoView();

private:
    // Five rows; column 2 of row i holds "r<i>".
    void fillFive();
    // Gives the text of column 2 for every record row, deferred rows included, in row order.
    QList<Text> column2() const;
    // Gives the 1-based numbers of the marked rows, from the model's own isRowSelected().
    RowList selectedRows() const;

    // Created in init() and destroyed in cleanup(), so each test function gets its own model.
    std::unique_ptr<RecordTableModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void TestRecordTableModel::init()
{
    m_model = std::make_unique<RecordTableModel>();
    m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get());
    // The widths are listed per column. Column 1 is Plain, column 10 is Button and the eight
    // columns between are Editable, with headers "c1" to "c10".
    const int widths[] = { 50, 100, 100, 120, 100, 120, 150, 100, 120, 70 };
    for (int c = 0; c < 10; ++c) {
        m_model->addColumn(widths[c], QStringLiteral("c%1").arg(c + 1),
            c == 0       ? Kind::Plain
                : c == 9 ? Kind::Button
                         : Kind::Editable);
    }
}

void TestRecordTableModel::cleanup()
{
    m_tester.reset();
    m_model.reset();
}

void TestRecordTableModel::fillFive()
{
    for (int i = 1; i <= 5; ++i) {
        m_model->appendRow();
        // Rows and columns count from 1 here, so row i gets "r<i>" in column 2.
        m_model->setCellText(i, 2, "r" + QByteArray::number(i));
    }
}

QList<Text> TestRecordTableModel::column2() const
{
    QList<Text> texts;
    for (int i = 1; i <= m_model->recordRowCount(); ++i) {
        texts << m_model->cellText(i, 2);
    }
    return texts;
}

RowList TestRecordTableModel::selectedRows() const
{
    RowList rows;
    for (int i = 1; i <= m_model->recordRowCount(); ++i) {
        if (m_model->isRowSelected(i)) {
            rows << i;
        }
    }
    return rows;
}

void TestRecordTableModel::columns()
{
    QCOMPARE(m_model->columnCount(), 10);
    // columnWidth() counts from 1: column 1 is widths[0] = 50 and column 7 is widths[6] = 150.
    // Column 11 does not exist and reads 0.
    QCOMPARE(m_model->columnWidth(1), 50);
    QCOMPARE(m_model->columnWidth(7), 150);
    QCOMPARE(m_model->columnWidth(11), 0);
    QCOMPARE(m_model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("c4"));

    m_model->appendRow();
    QCOMPARE(m_model->columnKind(10), Kind::Button);
    // flags() takes 0-based indices: column 0 is the Plain number and column 9 the Button, so
    // neither is editable.
    QVERIFY(!(m_model->flags(m_model->index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(m_model->flags(m_model->index(0, 1)) & Qt::ItemIsEditable);
    QVERIFY(m_model->flags(m_model->index(0, 8)) & Qt::ItemIsEditable);
    QVERIFY(!(m_model->flags(m_model->index(0, 9)) & Qt::ItemIsEditable));
}

void TestRecordTableModel::operationsKeepModelConsistent()
{
    // The tester attached in init() checks every signal against the model's state.
    fillFive();
    // Rows 6 and 7 arrive deferred. Row 7 can still be written before the flush makes the model
    // show 7 rows.
    m_model->appendRow(RowArrival::Deferred);
    m_model->appendRow(RowArrival::Deferred);
    m_model->setCellText(7, 4, "deferred");
    m_model->flushDeferred();
    QCOMPARE(m_model->rowCount(), 7);
    // Each RowTexts lists only its first cells, and the rest stay empty. This gives 9 rows.
    m_model->appendRows({ { "a", "b" }, { "c" } });
    m_model->setData(m_model->index(1, 2), QStringLiteral("编辑"), Qt::EditRole);
    m_model->setRowSelected(1, true);
    m_model->setRowSelected(3, true);
    m_model->setRowSelected(4, true);
    // Rows 1, 3, 4 and 9 are marked, and removing them leaves 9 − 4 = 5.
    m_model->setRowSelected(9, true);
    m_model->removeSelectedRows();
    QCOMPARE(m_model->rowCount(), 5);
    m_model->setRowSelected(2, true);
    // Row 0 with false clears the mark on row 2 set just before, so removeAllRows() runs with no
    // mark.
    m_model->setRowSelected(0, false);
    m_model->removeAllRows();
    QCOMPARE(m_model->rowCount(), 0);
    QCOMPARE(m_model->recordRowCount(), 0);
}

void TestRecordTableModel::setRowSelected_data()
{
    QTest::addColumn<RowList>("before");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<RowList>("after");

    QTest::newRow("select one") << RowList {} << 2 << true << RowList { 2 };
    QTest::newRow("others stay selected") << RowList { 1, 3 } << 4 << true << RowList { 1, 3, 4 };
    QTest::newRow("deselect only that row") << RowList { 1, 3, 5 } << 3 << false << RowList { 1, 5 };
    // Row 0 clears every mark whatever the flag. Rows above the count or below 1 change nothing.
    QTest::newRow("row 0 clears all") << RowList { 1, 3, 5 } << 0 << true << RowList {};
    QTest::newRow("row 0 false clears all") << RowList { 2, 4 } << 0 << false << RowList {};
    QTest::newRow("above count") << RowList { 2 } << 6 << true << RowList { 2 };
    QTest::newRow("negative") << RowList { 2 } << -3 << true << RowList { 2 };
    QTest::newRow("negative deselect") << RowList { 3 } << -3 << false << RowList { 3 };
}

void TestRecordTableModel::setRowSelected()
{
    QFETCH(RowList, before);
    QFETCH(int, row);
    QFETCH(bool, flag);
    QFETCH(RowList, after);

    fillFive();
    for (int r : before) {
        m_model->setRowSelected(r, true);
    }
    m_model->setRowSelected(row, flag);
    QCOMPARE(selectedRows(), after);
    QCOMPARE(m_model->selectedRowCount(), after.size());
    // Rows outside 1..5 never report a mark, even after a call that names them.
    for (int outside : { 0, 6, -1 }) {
        QVERIFY(!m_model->isRowSelected(outside));
    }
    // SelectedRole on the 0-based index (1, 0) reports the mark of row 2.
    QCOMPARE(m_model->index(1, 0).data(RecordTableModel::SelectedRole).toBool(), after.contains(2));
}

void TestRecordTableModel::removeSelectedRows_data()
{
    QTest::addColumn<RowList>("selected");
    QTest::addColumn<QList<Text>>("remaining");

    QTest::newRow("rows 2 and 4") << RowList { 2, 4 } << QList<Text> { "r1", "r3", "r5" };
    QTest::newRow("nothing selected") << RowList {} << QList<Text> { "r1", "r2", "r3", "r4", "r5" };
    QTest::newRow("first and last") << RowList { 1, 5 } << QList<Text> { "r2", "r3", "r4" };
    QTest::newRow("a run") << RowList { 2, 3, 4 } << QList<Text> { "r1", "r5" };
    QTest::newRow("every row") << RowList { 1, 2, 3, 4, 5 } << QList<Text> {};
}

void TestRecordTableModel::removeSelectedRows()
{
    QFETCH(RowList, selected);
    QFETCH(QList<Text>, remaining);

    fillFive();
    for (int r : selected) {
        m_model->setRowSelected(r, true);
    }
    QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
    m_model->removeSelectedRows();
    QCOMPARE(column2(), remaining);
    QCOMPARE(m_model->rowCount(), remaining.size());
    QVERIFY(selectedRows().isEmpty());
    // Removing with nothing marked emits no rowsRemoved. The number of signals for a real removal
    // is left unchecked.
    if (selected.isEmpty()) {
        QCOMPARE(removed.count(), 0);
    }
}

void TestRecordTableModel::removeManyScatteredRows()
{
    // More separate runs than the model removes one by one, some of them still deferred.
    QList<RecordTableModel::RowTexts> rows;
    // Each row gets its number in column 1 and "x<i>" in column 2. The other eight cells are
    // empty.
    for (int i = 1; i <= 400; ++i) {
        rows.append({ QByteArray::number(i), "x" + QByteArray::number(i) });
    }
    // Rows 1 to 300 are shown and rows 301 to 400 wait deferred.
    m_model->appendRows(rows.mid(0, 300));
    m_model->appendRows(rows.mid(300), RowArrival::Deferred);
    // Marking every odd row makes 200 separate runs of one row each.
    for (int i = 1; i <= 400; i += 2) {
        m_model->setRowSelected(i, true);
    }
    m_model->removeSelectedRows();

    QCOMPARE(m_model->recordRowCount(), 200);
    QCOMPARE(m_model->rowCount(), 150);
    for (int i = 1; i <= 200; ++i) {
        QCOMPARE(m_model->cellText(i, 1), QByteArray::number(2 * i));
        QCOMPARE(m_model->cellText(i, 2), "x" + QByteArray::number(2 * i));
    }
    QVERIFY(selectedRows().isEmpty());
    m_model->flushDeferred();
    QCOMPARE(m_model->rowCount(), 200);
}

void TestRecordTableModel::outOfRangeCells_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");

    QTest::newRow("above count") << 6 << 2;
    QTest::newRow("row 0") << 0 << 2;
    QTest::newRow("negative row") << -1 << 2;
    QTest::newRow("column 0") << 2 << 0;
    QTest::newRow("column 11") << 2 << 11;
}

void TestRecordTableModel::outOfRangeCells()
{
    QFETCH(int, row);
    QFETCH(int, column);

    fillFive();
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    // A write outside rows 1..5 or columns 1..10 is dropped without a signal, and reading the same
    // cell gives an empty Text.
    m_model->setCellText(row, column, "lost");
    QCOMPARE(m_model->cellText(row, column), Text());
    QCOMPARE(m_model->recordRowCount(), 5);
    QCOMPARE(column2(), (QList<Text> { "r1", "r2", "r3", "r4", "r5" }));
    QCOMPARE(changed.count(), 0);
}

void TestRecordTableModel::deferredAppends()
{
    fillFive();
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    // appendRow() returns the new row's 1-based number. Deferred rows count in recordRowCount()
    // but not in rowCount(), and they emit nothing.
    QCOMPARE(m_model->appendRow(RowArrival::Deferred), 6);
    QCOMPARE(m_model->appendRow(RowArrival::Deferred), 7);
    m_model->setCellText(7, 3, "later");

    QCOMPARE(m_model->recordRowCount(), 7);
    QCOMPARE(m_model->rowCount(), 5);
    QCOMPARE(m_model->cellText(7, 3), Text("later"));
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(changed.count(), 0);

    m_model->flushDeferred();
    QCOMPARE(inserted.count(), 1);
    // The flush emits a single rowsInserted for 0-based rows 5 to 6, which are rows 6 and 7.
    QCOMPARE(inserted.at(0).at(1).toInt(), 5);
    QCOMPARE(inserted.at(0).at(2).toInt(), 6);
    QCOMPARE(m_model->index(6, 2).data().toString(), QStringLiteral("later"));

    // A row shown at once brings the waiting rows with it.
    m_model->appendRow(RowArrival::Deferred);
    // The immediate row 9 brings the deferred row 8 with it in one more rowsInserted, which leaves
    // nothing deferred.
    QCOMPARE(m_model->appendRow(), 9);
    QCOMPARE(m_model->rowCount(), 9);
    QCOMPARE(inserted.count(), 2);
    QVERIFY(!m_model->hasDeferredRows());
}

void TestRecordTableModel::repaintNotices()
{
    fillFive();
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    // With Repaint::Later the text is stored but no dataChanged is sent.
    m_model->setCellText(3, 4, "quiet", Repaint::Later);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_model->cellText(3, 4), Text("quiet"));

    m_model->setCellText(3, 4, "loud");
    QCOMPARE(changed.count(), 1);
    // The notice covers just the one cell: row 3, column 4 is index (2, 3), and it is both the
    // first and the last index.
    QCOMPARE(changed.at(0).at(0).toModelIndex(), m_model->index(2, 3));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), m_model->index(2, 3));

    changed.clear();
    m_model->setRowSelected(2, true);
    QCOMPARE(changed.count(), 1);
    // Marking row 2 repaints 0-based row 1.
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
}

void TestRecordTableModel::gbkRoundTrip_data()
{
    QTest::addColumn<Text>("bytes");

    QTest::newRow("ascii") << Text("abc 123");
    // Each row is a byte string the model stores as given. "empty" checks that a cell can be
    // cleared to no bytes.
    QTest::newRow("hanzi") << Text("\xd5\xcb\xba\xc5"); // 账号
    QTest::newRow("full-width blank") << Text("\xa1\xa1");
    QTest::newRow("GB18030 four-byte") << Text("\x94\x39\xfc\x36");
    QTest::newRow("mixed") << Text("a\xd5\xcb-\x81\x30\x81\x30z");
    QTest::newRow("empty") << Text();
}

void TestRecordTableModel::gbkRoundTrip()
{
    QFETCH(Text, bytes);
    SKIP_FOUR_BYTE_FORMS_WITHOUT_GB18030(bytes);

    fillFive();
    // Column 4 is the 0-based index column 3 below. BytesRole gives back the stored bytes, and
    // DisplayRole gives their decoded text.
    m_model->setCellText(2, 4, bytes);
    QCOMPARE(m_model->cellText(2, 4), bytes);
    QCOMPARE(m_model->index(1, 3).data(RecordTableModel::BytesRole).toByteArray(), bytes);
    const QString shown = m_model->index(1, 3).data(Qt::DisplayRole).toString();
    QCOMPARE(shown, Gbk::decode(bytes));

    // What the editor gives back lands as the same bytes.
    m_model->setCellText(2, 4, "other");
    // The cell holds "other" first, so the compare below only passes if setData() encodes the
    // shown text back into the original bytes.
    QVERIFY(m_model->setData(m_model->index(1, 3), shown, Qt::EditRole));
    QCOMPARE(m_model->cellText(2, 4), bytes);
}

void TestRecordTableModel::cellsOfARowStayApart()
{
    m_model->appendRow();
    RecordTableModel::RowTexts expected;
    // Grow, shrink and empty cells in an order that moves the others' bytes about.
    const QList<std::pair<int, Text>> writes = { { 5, "fifth" }, { 1, "1" }, { 10, "\xb4\xf2\xbf\xaa" }, { 5, "" },
        { 3, "a much longer third cell" }, { 9, "http://x.cn" }, { 3, "3" }, { 2, "two" }, { 1, "first!" } };
    // expected is indexed from 0. After every write all ten cells are compared, so a write that
    // shifts or overwrites a neighbour's bytes fails at once.
    for (const auto& [column, text] : writes) {
        m_model->setCellText(1, column, text);
        expected[column - 1] = text;
        for (int c = 1; c <= 10; ++c) {
            QCOMPARE(m_model->cellText(1, c), expected[c - 1]);
        }
    }
}

void TestRecordTableModel::textTakenFromACellKeepsItsBytes_data()
{
    QTest::addColumn<Text>("replacement");
    QTest::newRow("same length, written in place") << Text("abcdefghijkl");
    QTest::newRow("a few bytes shorter, moved up in place") << Text("abcdefghi");
    QTest::newRow("much shorter") << Text("a");
    QTest::newRow("longer") << Text("abcdefghijklmnopqrstuvwxyz");
}

void TestRecordTableModel::textTakenFromACellKeepsItsBytes()
{
    // The replacements are 12 bytes (as long as "password1234"), 9, 1 and 26 bytes. The text taken
    // out before each write must still read the old password afterwards.
    QFETCH(Text, replacement);
    // The only non-empty cell of a row is its whole buffer: the text taken shares it.
    m_model->appendRow();
    m_model->setCellText(1, 4, "password1234");
    const Text taken = m_model->cellText(1, 4);
    m_model->setCellText(1, 4, replacement);
    QCOMPARE(taken, Text("password1234"));
    QCOMPARE(m_model->cellText(1, 4), replacement);
    // The neighbouring cells must stay empty, so a shorter or longer write leaves no bytes in
    // columns 3 or 5.
    QCOMPARE(m_model->cellText(1, 3), Text());
    QCOMPARE(m_model->cellText(1, 5), Text());
}

void TestRecordTableModel::numberRows()
{
    // Numbers longer, shorter and as long as the row's, and cells on both sides that must not move.
    const QList<Text> before = { "1", "7", "1000000", "", "12345678901", "44" };
    // Each old number is longer, shorter or as long as its row's new number, and columns 2 and 10
    // must keep their text while column 1 changes size.
    for (int i = 1; i <= before.size(); ++i) {
        m_model->appendRow();
        m_model->setCellText(i, 1, before.at(i - 1));
        m_model->setCellText(i, 2, "left" + QByteArray::number(i));
        m_model->setCellText(i, 10, "\xb4\xf2\xbf\xaa");
    }
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    // Numbering from row 1 writes 1 to 6 into column 1 and sends no dataChanged.
    m_model->numberRows(1);
    QCOMPARE(changed.count(), 0);
    for (int i = 1; i <= before.size(); ++i) {
        QCOMPARE(m_model->cellText(i, 1), QByteArray::number(i));
        QCOMPARE(m_model->cellText(i, 2), "left" + QByteArray::number(i));
        QCOMPARE(m_model->cellText(i, 10), Text("\xb4\xf2\xbf\xaa"));
    }
    m_model->numberRows(0);
    // Neither a start of 0 nor a start past the six rows changes row 6's number.
    m_model->numberRows(11);
    QCOMPARE(m_model->cellText(6, 1), Text("6"));
}

void TestRecordTableModel::forEachRowGivesCellsInPlace()
{
    // Rows packed whole, grown cell by cell, left empty, and with a cell shrunk in place.
    m_model->appendRows({ { "1", "a", "bb", "", "cccc" }, { "2" } });
    // Row 3 stays empty and row 4 arrives deferred. Row 4 then grows cell by cell and row 1's
    // column 3 shrinks from "bb" to "b".
    m_model->appendRow();
    m_model->appendRow(RowArrival::Deferred);
    m_model->setCellText(4, 3, "grown");
    m_model->setCellText(4, 10, "last");
    m_model->setCellText(1, 3, "b");
    QList<int> visited;
    // The range 0 to 9 is cut to the rows that exist, deferred row 4 included, and each row is
    // visited once in order.
    m_model->forEachRow(0, 9, [&](int row, const RecordTableModel::RowViews& cells) {
        visited << row;
        for (int c = 1; c <= 10; ++c) {
            // Each view points at the same bytes that cellView() gives, not at a copy.
            QCOMPARE(cells[size_t(c) - 1].data(), m_model->cellView(row, c).data());
            QCOMPARE(cells[size_t(c) - 1].toByteArray(), m_model->cellText(row, c));
        }
        for (size_t c = 1; c < cells.size(); ++c) {
            // A row's cells lie back to back: each view starts where the previous one ends.
            QCOMPARE(cells[c].data(), cells[c - 1].data() + cells[c - 1].size());
        }
        // A NUL byte follows the last cell of every row, empty rows included.
        QCOMPARE(*(cells.back().data() + cells.back().size()), '\0');
    });
    QCOMPARE(visited, (QList<int> { 1, 2, 3, 4 }));
    visited.clear();
    m_model->forEachRow(2, 3, [&](int row, const RecordTableModel::RowViews&) { visited << row; });
    QCOMPARE(visited, (QList<int> { 2, 3 }));
}

void TestRecordTableModel::columnTextIsEveryRowsCell()
{
    // Rows arriving every way, some with text of their own in the column, before and after it is set.
    m_model->appendRows({ { "1", "a", "", "", "", "", "", "", "nine", "own" } });
    m_model->setColumnText(10, "cap");
    // The braces value-initialise every view, so cells not set below are empty.
    RecordTableModel::RowViews cells {};
    cells[0] = "2";
    cells[8] = "addr";
    cells[9] = "other";
    m_model->appendRow(cells, RowArrival::Deferred);
    m_model->appendRow();
    m_model->setCellText(3, 10, "typed");
    m_model->setCellText(3, 9, "x");
    m_model->flushDeferred();
    QSignalSpy edited(m_model.get(), &RecordTableModel::cellEdited);
    // Column 10 refuses edits while it holds the column text, and emits no cellEdited.
    QVERIFY(!m_model->setData(m_model->index(0, 9), QStringLiteral("edit"), Qt::EditRole));
    QCOMPARE(edited.count(), 0);
    const QList<Text> nine = { "nine", "addr", "x" };
    m_model->forEachRow(1, 3, [&](int row, const RecordTableModel::RowViews& views) {
        QCOMPARE(views[9].toByteArray(), Text("cap"));
        // Column 9 keeps each row's own text, so only column 10 takes the column text.
        QCOMPARE(views[8].toByteArray(), nine.at(row - 1));
        QCOMPARE(m_model->cellText(row, 10), Text("cap"));
        QCOMPARE(m_model->cellView(row, 10), QByteArrayView("cap"));
        QCOMPARE(m_model->rowViews(row)[9], QByteArrayView("cap"));
        QCOMPARE(m_model->data(m_model->index(row - 1, 9)).toString(), QStringLiteral("cap"));
    });
}

void TestRecordTableModel::editorCommitEncodes()
{
    fillFive();
    QVERIFY(m_model->setData(m_model->index(0, 2), QStringLiteral("账号1"), Qt::EditRole));
    // The literal is split so that "1" is not read as a further digit of the hex escape before it.
    QCOMPARE(m_model->cellText(1, 3),
        Text("\xd5\xcb\xba\xc5"
             "1"));
}

// The macro's main() only needs the class declared above, so the member definitions below can
// follow it.
QTEST_GUILESS_MAIN(TestRecordTableModel)
// Whatever happens to the rows, the memory they give back holds none of their text: rows edited, renumbered,
// deleted, sorted, put back, shown, and at last all removed and the model gone.
void TestRecordTableModel::releasedRowsLeaveNoText_data()
{
    QTest::addColumn<QString>("operation");
    // Each name becomes one data row, and releasedRowsLeaveNoText() runs the matching operation on
    // 100 rows.
    for (const char* operation : { "edit longer", "edit a little shorter", "edit much shorter", "renumber",
             "delete marked", "delete many scattered", "sort", "put many back", "show" }) {
        QTest::newRow(operation) << QString::fromLatin1(operation);
    }
}

void TestRecordTableModel::releasedRowsLeaveNoText()
{
    // This is skipped where FreedMemory cannot search the freed blocks.
    if (!FreedMemory::isAvailable()) {
        QSKIP("the freed memory is searched through glibc's allocator, without AddressSanitizer");
    }
    QFETCH(QString, operation);
    FreedMemory::clean();
    // Texts of 8 bytes and more, ASCII and Chinese; all of them stay alive here until the search ends.
    constexpr int Rows = 100;
    // texts collects every secret cell (columns 2 to 9) and both replacement texts as the byte
    // strings to look for in freed memory. Column 1 holds only row numbers and is not searched.
    QList<QByteArray> texts;
    QList<RecordTableModel::RowTexts> rows;
    for (int r = 0; r < Rows; ++r) {
        RecordTableModel::RowTexts row;
        row[0] = QByteArray::number(r + 1);
        for (int c = 1; c < 9; ++c) {
            // Odd c gives ASCII like "cell0-1-secret", and even c gives the GBK bytes of a Chinese
            // string.
            row[size_t(c)] = c % 2 ? QByteArray("cell%1-%2-secret")
                                         .replace("%1", QByteArray::number(r))
                                         .replace("%2", QByteArray::number(c))
                                   : Gbk::encode(QStringLiteral("密码%1号%2").arg(r).arg(c));
            texts.append(row[size_t(c)]);
        }
        rows.append(row);
    }
    const QByteArray longer = QByteArray("a much longer text than before, longer-secret");
    const QByteArray shorter = QByteArray("short-secret");
    texts.append({ longer, shorter });
    m_model->appendRows(rows);
    rows.clear(); // the model holds the only copies of its rows from here on

    // The search starts only after the rows are in the model, so the blocks freed while they were
    // built are not counted.
    FreedMemory::start(texts);
    if (operation == QLatin1String("edit longer")) {
        for (int r = 1; r <= Rows; ++r) {
            m_model->setCellText(r, 3, longer);
        }
    } else if (operation == QLatin1String("edit a little shorter")) {
        for (int r = 1; r <= Rows; ++r) {
            const QByteArrayView cell = m_model->cellView(r, 2);
            // toByteArray() copies the view's bytes before setCellText() rewrites the cell the
            // view points into.
            m_model->setCellText(r, 2, cell.first(cell.size() - 3).toByteArray());
        }
    } else if (operation == QLatin1String("edit much shorter")) {
        for (int r = 1; r <= Rows; ++r) {
            m_model->setCellText(r, 2, shorter);
        }
    } else if (operation == QLatin1String("renumber")) {
        for (int r = 1; r <= Rows; ++r) {
            m_model->setCellText(r, 1, "9999999");
        }
        m_model->numberRows(1);
    } else if (operation == QLatin1String("delete marked")) {
        m_model->setRowSelected(3, true);
        m_model->setRowSelected(4, true);
        m_model->removeSelectedRows();
    } else if (operation == QLatin1String("delete many scattered")) {
        for (int r = 1; r <= Rows; r += 2) {
            m_model->setRowSelected(r, true);
        }
        m_model->removeSelectedRows();
    } else if (operation == QLatin1String("sort")) {
        // order[i] = 99 − i reverses the 100 rows, and reorderRows() reports true because rows
        // move.
        std::vector<int> order(Rows);
        for (int i = 0; i < Rows; ++i) {
            order[size_t(i)] = Rows - 1 - i;
        }
        QVERIFY(m_model->reorderRows(order));
    } else if (operation == QLatin1String("put many back")) {
        // Taken out, as a delete's undo keeps them, and put back: the rows themselves move, no copy.
        std::vector<int> places;
        // The 50 odd rows are taken out as one block and put back at the same places.
        for (int r = 1; r <= Rows; r += 2) {
            places.push_back(r);
        }
        RecordTableModel::RowBlock block = m_model->takeRows(places);
        m_model->putRows(places, std::move(block));
    } else if (operation == QLatin1String("show")) {
        for (int r = 0; r < Rows; ++r) {
            for (int c = 0; c < RecordTableModel::CellCount; ++c) {
                // Asking data() for every cell makes the model build each display string once.
                QVERIFY(!m_model->index(r, c).data().toString().isNull());
            }
        }
    }
    // All rows are removed and the tester and model destroyed before the search stops, so blocks
    // freed in teardown are searched too.
    m_model->removeAllRows();
    m_tester.reset();
    m_model.reset();
    const int found = FreedMemory::stop();
    QVERIFY2(found == 0,
        qPrintable(QStringLiteral("%1 freed blocks held row text, first %2")
                       .arg(found)
                       .arg(QString::fromLatin1(FreedMemory::firstFound().toHex()))));
}

// A concealed model shows no row and no cell to any view; its rows stay, rows appended meanwhile wait, and
// all of them come back at once.
void TestRecordTableModel::concealedRowsReachNoView()
{
    fillFive();
    QSignalSpy resets(m_model.get(), &QAbstractItemModel::modelReset);
    // An index taken while the model is open must give no data once the model is concealed.
    const QModelIndex before = m_model->index(1, 1); // an index a view took before, asked again after
    QCOMPARE(before.data().toString(), QStringLiteral("r2"));
    // Concealing sends a single modelReset and shows no rows. The records stay, so cellText()
    // still reads them.
    m_model->setConcealed(true);
    QCOMPARE(resets.size(), 1);
    QCOMPARE(m_model->rowCount(), 0);
    QVERIFY(!m_model->index(0, 1).isValid());
    QVERIFY(!m_model->data(before).isValid());
    QCOMPARE(m_model->recordRowCount(), 5);
    QCOMPARE(m_model->cellText(2, 2), Text("r2"));

    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    // A row appended while concealed is not inserted into any view, even after a flush, though it
    // can be written as row 6.
    m_model->appendRow();
    m_model->flushDeferred();
    m_model->setCellText(6, 2, "r6");
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(m_model->rowCount(), 0);

    // Revealing sends one more reset and shows all six rows at once, the row added meanwhile
    // included.
    m_model->setConcealed(false);
    QCOMPARE(resets.size(), 2);
    QCOMPARE(m_model->rowCount(), 6);
    QCOMPARE(m_model->index(5, 1).data().toString(), QStringLiteral("r6"));
}

#include "TestRecordTableModel.moc"
