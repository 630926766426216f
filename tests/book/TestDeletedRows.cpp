// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/DeletedRows.h"
#include "book/RecordBook.h"
#include "book/RecordTableModel.h"

#include <QAbstractItemModelTester>
#include <QTest>

namespace
{
    // A model with ten columns and rows r1..rn, row i's password "pw<i>".
    void fill(RecordTableModel& model, int rows)
    {
        for (int c = 1; c <= RecordTableModel::CellCount; ++c) {
            model.addColumn(50, QStringLiteral("c%1").arg(c), RecordTableModel::ColumnKind::Editable);
        }
        for (int i = 1; i <= rows; ++i) {
            const Text tag = "r" + QByteArray::number(i);
            RecordBook::appendRecord(
                model, { tag + "k", tag + "n", "pw" + QByteArray::number(i), "", "", "", "", tag + ".cn" }, nullptr);
        }
        model.flushDeferred();
    }

    // Column 3 (the account) of every row, and whether column 1 numbers them.
    QList<Text> names(const RecordTableModel& model)
    {
        QList<Text> list;
        for (int r = 1; r <= model.recordRowCount(); ++r) {
            if (model.cellText(r, RecordBook::NumberColumn) != QByteArray::number(r)) {
                list.append("misnumbered");
            }
            list.append(model.cellText(r, 3));
        }
        return list;
    }

    QList<Text> column(const RecordTableModel& model, int c)
    {
        QList<Text> list;
        for (int r = 1; r <= model.recordRowCount(); ++r) {
            list.append(model.cellText(r, c));
        }
        return list;
    }

    void mark(RecordTableModel& model, const QList<int>& rows)
    {
        for (int r : rows) {
            model.setRowSelected(r, true);
        }
    }
} // namespace

class TestDeletedRows : public QObject
{
    Q_OBJECT
private slots:
    // Marked rows deleted, then rows appended: an undo puts the deleted ones back in their places.
    void deletedRowsComeBackInTheirPlaces_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("marked");
        QTest::addColumn<int>("appendedAfter");
        QTest::newRow("two of five") << 5 << QList<int> { 2, 4 } << 0;
        QTest::newRow("first and last") << 5 << QList<int> { 1, 5 } << 0;
        QTest::newRow("then a new row") << 5 << QList<int> { 2, 3 } << 1;
        QTest::newRow("every row") << 3 << QList<int> { 1, 2, 3 } << 2;
        QTest::newRow("many scattered rows") << 300 << QList<int> {} << 0; // every other row, see below
    }
    void deletedRowsComeBackInTheirPlaces()
    {
        QFETCH(int, rows);
        QFETCH(QList<int>, marked);
        QFETCH(int, appendedAfter);
        RecordTableModel model;
        QAbstractItemModelTester tester(&model);
        fill(model, rows);
        if (marked.isEmpty()) {
            for (int r = 1; r <= rows; r += 2) {
                marked.append(r);
            }
        }
        const QList<Text> before = names(model);
        mark(model, marked);
        QList<Text> hidden;
        DeletedRows deleted;
        deleted.keepMarked(model, hidden, false);
        RecordBook::deleteSelectedRecords(model, hidden);
        QCOMPARE(model.recordRowCount(), rows - marked.size());
        for (int i = 0; i < appendedAfter; ++i) {
            const int n = RecordBook::addRecordRow(model);
            model.setCellText(n, 3, "new" + QByteArray::number(i));
        }

        QCOMPARE(deleted.restore(model, hidden, false), marked.size());
        QList<Text> expected = before;
        for (int i = 0; i < appendedAfter; ++i) {
            expected.append("new" + QByteArray::number(i));
        }
        QCOMPARE(names(model), expected);
        QVERIFY(deleted.isEmpty());
        QCOMPARE(deleted.restore(model, hidden, false), 0); // one undo per removal
        QCOMPARE(model.selectedRowCount(), 0);
    }

    // A clear in hiding mode leaves the list as it was; the undo brings back the rows masked, with the
    // real passwords in the list, or shown when hiding was switched off meanwhile.
    void clearedRowsComeBackWithTheirPasswords_data()
    {
        QTest::addColumn<bool>("hidingAtUndo");
        QTest::newRow("still hiding") << true;
        QTest::newRow("shown meanwhile") << false;
    }
    void clearedRowsComeBackWithTheirPasswords()
    {
        QFETCH(bool, hidingAtUndo);
        RecordTableModel model;
        fill(model, 3);
        QList<Text> hidden;
        RecordBook::setPasswordHiding(model, hidden, true);
        DeletedRows deleted;
        deleted.keepAll(model, hidden, true);
        model.removeAllRows();
        QCOMPARE(hidden.size(), 3); // clearing leaves the list
        if (!hidingAtUndo) {
            RecordBook::setPasswordHiding(model, hidden, false);
        }
        QCOMPARE(deleted.restore(model, hidden, hidingAtUndo), 3);
        const QList<Text> passwords { "pw1", "pw2", "pw3" };
        if (hidingAtUndo) {
            QCOMPARE(column(model, RecordBook::PasswordColumn), QList<Text>(3, RecordBook::passwordMask()));
            QCOMPARE(hidden, passwords);
            RecordBook::setPasswordHiding(model, hidden, false);
        }
        QCOMPARE(column(model, RecordBook::PasswordColumn), passwords);
    }

    // Rows deleted with passwords shown come back into a table that hides them now: masked, each
    // password at its row's place in the list.
    void deletedWhileShownComeBackHidden()
    {
        RecordTableModel model;
        fill(model, 4);
        QList<Text> hidden;
        mark(model, { 1, 3 });
        DeletedRows deleted;
        deleted.keepMarked(model, hidden, false);
        RecordBook::deleteSelectedRecords(model, hidden);
        RecordBook::setPasswordHiding(model, hidden, true);
        QCOMPARE(hidden, (QList<Text> { "pw2", "pw4" }));
        deleted.restore(model, hidden, true);
        QCOMPARE(hidden, (QList<Text> { "pw1", "pw2", "pw3", "pw4" }));
        QCOMPARE(column(model, RecordBook::PasswordColumn), QList<Text>(4, RecordBook::passwordMask()));
    }

    // A delete with no row marked removes nothing and keeps the last removal undoable.
    void emptyRemovalKeepsTheLastOne()
    {
        RecordTableModel model;
        fill(model, 3);
        QList<Text> hidden;
        mark(model, { 2 });
        DeletedRows deleted;
        deleted.keepMarked(model, hidden, false);
        RecordBook::deleteSelectedRecords(model, hidden);
        deleted.keepMarked(model, hidden, false);
        QCOMPARE(deleted.count(), 1);
        RecordTableModel empty;
        deleted.keepAll(empty, hidden, false);
        QCOMPARE(deleted.count(), 1);
        deleted.restore(model, hidden, false);
        QCOMPARE(names(model), (QList<Text> { "r1n", "r2n", "r3n" }));
    }
};

QTEST_GUILESS_MAIN(TestDeletedRows)
#include "TestDeletedRows.moc"
