// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/RecordBook.h"
#include "book/RecordSorter.h"
#include "book/RecordTableModel.h"
#include "book/TableChange.h"

#include <QAbstractItemModelTester>
#include <QTest>

namespace
{
    // A model with the book's ten columns and `rows` rows; row i's texts end in i, its password "pw<i>".
    void fill(RecordTableModel& model, int rows)
    {
        for (int c = 1; c <= RecordTableModel::CellCount; ++c) {
            model.addColumn(50, QStringLiteral("c%1").arg(c), RecordTableModel::ColumnKind::Editable);
        }
        for (int i = 1; i <= rows; ++i) {
            // Descending kinds, so that a sort by column 2 moves every row.
            const Text tag = QByteArray::number(100000 - i);
            RecordBook::appendRecord(model, { "k" + tag, "n" + tag, "pw" + QByteArray::number(i), "", "", "", "", "" });
        }
        model.flushDeferred();
    }

    // Every cell of every row, and whether the number column counts 1, 2, ...
    QList<Text> snapshot(const RecordTableModel& model)
    {
        QList<Text> cells;
        for (int r = 1; r <= model.recordRowCount(); ++r) {
            if (model.cellText(r, RecordBook::NumberColumn) != QByteArray::number(r)) {
                cells.append("misnumbered");
            }
            for (int c = 2; c <= RecordTableModel::CellCount; ++c) {
                cells.append(model.cellText(r, c));
            }
        }
        return cells;
    }

    void mark(RecordTableModel& model, const QList<int>& rows)
    {
        for (int r : rows) {
            model.setRowSelected(r, true);
        }
    }

    // Runs the book's command of this name on the model and gives back its change.
    RecordBook::Change run(const QByteArray& command, RecordTableModel& model)
    {
        if (command == "edit") {
            const Text before = model.cellText(3, RecordBook::PasswordColumn);
            model.setCellText(3, RecordBook::PasswordColumn, "z");
            return RecordBook::cellEdited(model, 3, RecordBook::PasswordColumn, before);
        }
        if (command == "new row") {
            return RecordBook::newRow(model);
        }
        if (command == "delete a few") {
            mark(model, { 1, 2, 7, model.recordRowCount() });
            return RecordBook::deleteSelectedRecords(model);
        }
        if (command == "delete many scattered") {
            QList<int> rows;
            for (int r = 1; r <= model.recordRowCount(); r += 3) {
                rows.append(r);
            }
            mark(model, rows);
            return RecordBook::deleteSelectedRecords(model);
        }
        if (command == "clear") {
            return RecordBook::clearRecords(model);
        }
        if (command == "import") {
            const int before = model.recordRowCount();
            for (int i = 0; i < 3; ++i) {
                RecordBook::appendRecord(model, { "in", "in", "inpw" + QByteArray::number(i), "", "", "", "", "" });
            }
            model.flushDeferred();
            return RecordBook::rowsImported(model, before);
        }
        if (command == "generated password") {
            return RecordBook::fillPassword(model, 5, "Gen3rated!");
        }
        if (command == "sort") {
            return RecordSorter::sortRecords(model, 2, Qt::AscendingOrder);
        }
        return nullptr;
    }
} // namespace

// Each change the book's commands give the undo history puts the rows back exactly, and does it again.
class TestTableChange : public QObject
{
    Q_OBJECT
private slots:
    void undoAndRedoAreExact_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rows");
        QTest::newRow("cell edit") << QByteArray("edit") << "编辑" << 10;
        QTest::newRow("新建") << QByteArray("new row") << "新建" << 10;
        QTest::newRow("delete a few rows") << QByteArray("delete a few") << "删除" << 10;
        // More runs of rows than are removed one notice each: the reset path.
        QTest::newRow("delete many scattered rows") << QByteArray("delete many scattered") << "删除" << 400;
        QTest::newRow("清除所有") << QByteArray("clear") << "清除所有" << 10;
        QTest::newRow("import") << QByteArray("import") << "导入" << 10;
        QTest::newRow("generated password") << QByteArray("generated password") << "生成密码" << 10;
        QTest::newRow("sort") << QByteArray("sort") << "排序" << 10;
    }
    void undoAndRedoAreExact()
    {
        QFETCH(QByteArray, command);
        QFETCH(QString, name);
        QFETCH(int, rows);
        RecordTableModel model;
        QAbstractItemModelTester tester(&model);
        fill(model, rows);
        const QList<Text> before = snapshot(model);
        RecordBook::Change change = run(command, model);
        QVERIFY(change);
        QCOMPARE(change->name(), name);
        const QList<Text> after = snapshot(model);
        QVERIFY(after != before);

        for (int round = 0; round < 2; ++round) {
            change->undo(model);
            QCOMPARE(snapshot(model), before);
            QCOMPARE(model.selectedRowCount(), 0); // rows come back unmarked
            change->redo(model);
            QCOMPARE(snapshot(model), after);
        }
    }

    // Commands that change nothing give no step.
    void nothingChangedGivesNoChange()
    {
        RecordTableModel model;
        fill(model, 3);
        QVERIFY(!RecordBook::deleteSelectedRecords(model));
        QVERIFY(!RecordBook::rowsImported(model, 3));
        QVERIFY(!RecordBook::fillPassword(model, 4, "x"));
        RecordTableModel empty;
        QVERIFY(!RecordBook::clearRecords(empty));
    }

    // Changes undone in the reverse order of their making, and redone in it, leave every row where it was:
    // each finds its rows by their places.
    void aHistoryUndoesAndRedoesInOrder()
    {
        RecordTableModel model;
        QAbstractItemModelTester tester(&model);
        fill(model, 20);
        std::vector<RecordBook::Change> history;
        QList<QList<Text>> states { snapshot(model) };
        for (const QByteArray command :
            { "sort", "delete a few", "edit", "import", "new row", "generated password", "clear" }) {
            history.push_back(run(command, model));
            QVERIFY2(history.back(), command.constData());
            states.append(snapshot(model));
        }
        for (size_t i = history.size(); i-- > 0;) {
            history[i]->undo(model);
            QCOMPARE(snapshot(model), states.at(static_cast<qsizetype>(i)));
        }
        for (size_t i = 0; i < history.size(); ++i) {
            history[i]->redo(model);
            QCOMPARE(snapshot(model), states.at(static_cast<qsizetype>(i) + 1));
        }
    }
};

QTEST_GUILESS_MAIN(TestTableChange)
#include "TestTableChange.moc"
