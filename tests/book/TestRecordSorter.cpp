// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/RecordBook.h"
#include "book/RecordSorter.h"
#include "book/RecordTableModel.h"
#include "book/TableChange.h"
#include "core/Gbk.h"
#include "support/FileSystem.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace
{
    using Kind = RecordTableModel::ColumnKind;

    // Ten columns as the book has them: the number, eight fields, the button.
    void addBookColumns(RecordTableModel& model)
    {
        // Column 1 is Plain (not editable), columns 2 to 9 are Editable, and column 10 is the
        // Button.
        model.addColumn(50, QStringLiteral("序号"), Kind::Plain);
        for (int c = 2; c <= 9; ++c) {
            model.addColumn(100, QStringLiteral("c%1").arg(c), Kind::Editable);
        }
        model.addColumn(70, QStringLiteral(" "), Kind::Button);
    }

    // A row per category and password, the category also in column 3 to follow the row.
    void addRows(RecordTableModel& model, const QStringList& categories, const QList<Text>& passwords)
    {
        for (qsizetype i = 0; i < categories.size(); ++i) {
            const Text category = Gbk::encode(categories[i]);
            // Column 2 and column 3 both get the category, and column 4 gets the password.
            // QList::value() gives an empty Text when the list of passwords is shorter than the
            // list of categories, as in noMoveNoChange.
            RecordBook::appendRecord(model, { category, category, passwords.value(i), "", "", "", "", "" });
        }
        // Any row still deferred after the appends is pushed to the views here, before a test
        // looks at the model.
        model.flushDeferred();
    }

    // Reads rows 1 to recordRowCount() of column c and decodes each cell back to a QString for
    // comparison.
    QStringList column(const RecordTableModel& model, int c)
    {
        QStringList cells;
        for (int r = 1; r <= model.recordRowCount(); ++r) {
            cells.append(Gbk::decode(model.cellText(r, c)));
        }
        return cells;
    }
} // namespace

class TestRecordSorter : public QObject
{
    Q_OBJECT
private slots:
    // order lists indices into cells. Entry k is the input position that ends up at place k.
    void sortedOrder_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<bool>("numbers");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QList<int>>("order");
        const QStringList names { "张三", "李四", "王五", "阿明" };
        // In pinyin order, 阿明 (a) comes before 李四 (li), 王五 (wang) and 张三 (zhang), which gives 3,
        // 1, 2, 0.
        QTest::newRow("pinyin") << names << false << false << QList<int> { 3, 1, 2, 0 };
        QTest::newRow("pinyin, reversed") << names << false << true << QList<int> { 0, 2, 1, 3 };
        // "b" and "B" compare equal and keep their input order, which puts 0 before 1. Both fall
        // between "a" and "C".
        QTest::newRow("letters in either case before their successors")
            << QStringList { "b", "B", "a", "C" } << false << false << QList<int> { 2, 0, 1, 3 };
        // Digit runs compare by value, 1 < 2 < 10, and not byte by byte, where "10" would come
        // before "2".
        QTest::newRow("digit runs as numbers")
            << QStringList { "账号10", "账号2", "账号1" } << false << false << QList<int> { 2, 1, 0 };
        // The empty cell comes first. Each pair of equal cells keeps its input order: "a" gives 1
        // then 4, and "b" gives 0 then 3.
        QTest::newRow("empty first, ties in their order")
            << QStringList { "b", "a", "", "b", "a" } << false << false << QList<int> { 2, 1, 4, 0, 3 };
        // Descending is not a plain reversal of the ascending result: 0 still comes before 3, and
        // 1 before 4.
        QTest::newRow("reversed, ties still in their order")
            << QStringList { "b", "a", "", "b", "a" } << false << true << QList<int> { 0, 3, 1, 4, 2 };
        // With numbers set, 9 < 10 < 100 gives 1, 0, 2. The empty cell (4) and the non-number "x"
        // (3) follow the numbers, with the empty one first.
        QTest::newRow("row numbers as numbers")
            << QStringList { "10", "9", "100", "x", "" } << true << false << QList<int> { 1, 0, 2, 4, 3 };
        QTest::newRow("row numbers reversed")
            << QStringList { "1", "2", "3" } << true << true << QList<int> { 2, 1, 0 };
    }
    void sortedOrder()
    {
        if (runsUnderWine()) {
            QSKIP("Wine's collation knows no pinyin order (Windows' zh-CN sort has it)");
        }
        QFETCH(QStringList, cells);
        QFETCH(bool, numbers);
        QFETCH(bool, descending);
        QFETCH(QList<int>, order);
        QList<Text> texts;
        for (const QString& cell : cells) {
            texts.append(Gbk::encode(cell));
        }
        // The views only borrow the bytes of texts, which stays alive until the comparison is
        // done.
        const QList<QByteArrayView> views(texts.cbegin(), texts.cend());
        const std::vector<int> sorted
            = RecordSorter::sortedOrder(views, numbers, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        QCOMPARE(QList<int>(sorted.cbegin(), sorted.cend()), order);
    }

    // Rows move whole: numbered again, their marks and their passwords with them; the table
    // counts as changed, and the model stays consistent for its views.
    void rowsMoveWhole_data()
    {
        // Each row of data runs the same sort with the password column shown or masked.
        QTest::addColumn<bool>("hiding");
        QTest::newRow("shown") << false;
        QTest::newRow("hiding") << true;
    }
    void rowsMoveWhole()
    {
        if (runsUnderWine()) {
            QSKIP("Wine's collation knows no pinyin order (Windows' zh-CN sort has it)");
        }
        QFETCH(bool, hiding);
        RecordTableModel model;
        // The tester checks every signal the sort emits against the model's state.
        QAbstractItemModelTester tester(&model);
        addBookColumns(model);
        // Sorted by column 2 these become 阿里, 腾讯, 网易. 腾讯 is row 3 before the sort and row 2 after
        // it.
        addRows(model, { "网易", "阿里", "腾讯" }, { "p-wy", "p-al", "p-tx" });
        RecordBook::setPasswordHiding(model, hiding);
        model.setRowSelected(3, true);

        QVERIFY(RecordSorter::sortRecords(model, 2, Qt::AscendingOrder));
        QCOMPARE(column(model, 2), (QStringList { "阿里", "腾讯", "网易" }));
        QCOMPARE(column(model, 3), (QStringList { "阿里", "腾讯", "网易" }));
        QCOMPARE(column(model, 1), (QStringList { "1", "2", "3" }));
        QVERIFY(!model.isRowSelected(1) && model.isRowSelected(2) && !model.isRowSelected(3));
        QCOMPARE(column(model, 4), (QStringList { "p-al", "p-tx", "p-wy" }));
        // index() is 0-based, so (0, 3) is row 1, column 4. The mask is eleven asterisks, while
        // the password "p-al" has four characters.
        QCOMPARE(model.index(0, 3).data().toString(), hiding ? QStringLiteral("***********") : QStringLiteral("p-al"));
        // sortColumn() counts from 1, while headerData() takes the 0-based section. Section 1 is
        // the same column 2, and it now carries the ascending description.
        QCOMPARE(model.sortColumn(), 2);
        QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::AccessibleDescriptionRole).toString(), "升序排列");

        // The password column sorts by the passwords, also behind their masks.
        QVERIFY(RecordSorter::sortRecords(model, RecordBook::PasswordColumn, Qt::DescendingOrder));
        // Descending by password, "p-wy" > "p-tx" > "p-al". The rows follow, so column 2 reads 网易,
        // 腾讯, 阿里.
        QCOMPARE(column(model, 2), (QStringList { "网易", "腾讯", "阿里" }));
        QCOMPARE(column(model, 4), (QStringList { "p-wy", "p-tx", "p-al" }));
        QCOMPARE(model.headerData(3, Qt::Horizontal, Qt::AccessibleDescriptionRole).toString(), "降序排列");
        // Column 2 has lost its order mark and shows the click hint again, so only the sorted
        // column carries a mark.
        QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::AccessibleDescriptionRole).toString(), "单击排序");
    }

    // A sort that moves no row changes nothing and gives the history no step; the button column is never
    // sorted. A sort that moves rows is undone to the order and the header mark before it.
    void noMoveNoChange()
    {
        // The rows "a" then "b" are already in ascending order by column 2 and by number, so both
        // sorts below move nothing.
        RecordTableModel model;
        addBookColumns(model);
        addRows(model, { "a", "b" }, {});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // The sort returns a change object, and here it converts to false because no row moves.
        QVERIFY(!RecordSorter::sortRecords(model, 2, Qt::AscendingOrder));
        QVERIFY(!RecordSorter::sortRecords(model, RecordBook::NumberColumn, Qt::AscendingOrder));
        // Neither sort that moved nothing left column 2 as the sort column.
        QCOMPARE(model.sortColumn(), RecordBook::NumberColumn);

        // The Button column is refused even for a descending sort, and its header (section 9,
        // column 10) gets no tooltip.
        QVERIFY(!RecordSorter::sortRecords(model, RecordBook::ButtonColumn, Qt::DescendingOrder));
        QCOMPARE(model.sortColumn(), RecordBook::NumberColumn);
        QVERIFY(!model.headerData(9, Qt::Horizontal, Qt::ToolTipRole).isValid());
        // None of the refused or no-move sorts emitted dataChanged or modelReset.
        QCOMPARE(changed.count() + reset.count(), 0);

        // Descending by number moves both rows. The rows are then numbered again, so column 1
        // still reads 1, 2 while column 2 reads b, a.
        const auto change = RecordSorter::sortRecords(model, RecordBook::NumberColumn, Qt::DescendingOrder);
        QVERIFY(change);
        QCOMPARE(change->name(), QStringLiteral("排序"));
        QCOMPARE(column(model, 2), (QStringList { "b", "a" }));
        QCOMPARE(column(model, 1), (QStringList { "1", "2" }));
        // Undo restores both the row order and the ascending order the header had. Redo brings
        // back both the rows and the descending mark.
        change->undo(model);
        QCOMPARE(column(model, 2), (QStringList { "a", "b" }));
        QCOMPARE(column(model, 1), (QStringList { "1", "2" }));
        QCOMPARE(model.sortOrder(), Qt::AscendingOrder);
        change->redo(model);
        QCOMPARE(column(model, 2), (QStringList { "b", "a" }));
        QCOMPARE(model.sortOrder(), Qt::DescendingOrder);
    }
};

QTEST_GUILESS_MAIN(TestRecordSorter)
#include "TestRecordSorter.moc"
