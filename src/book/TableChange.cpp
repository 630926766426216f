// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/TableChange.h"

#include "book/RecordBook.h"

#include <numeric>

namespace
{
    // Writes each row's current place into the number column, then sends one repaint notice for
    // the column; every row move calls it, so numbers follow places rather than rows.
    void renumber(RecordTableModel& table)
    {
        table.numberRows(RecordBook::NumberColumn);
        table.notifyColumnChanged(RecordBook::NumberColumn);
    }

    class CellEdit : public TableChange
    {
    public:
        // Keeps both texts by value. Undo and redo write through setCellText, which does not emit
        // cellEdited, so replaying an edit records no new change.
        CellEdit(const QString& name, int row, int column, const Text& before, const Text& after)
            : TableChange(name)
            , m_row(row)
            , m_column(column)
            , m_before(before)
            , m_after(after)
        {
        }
        ~CellEdit() override
        {
            // Mostly passwords: overwritten before they are released.
            m_before.fill('\0');
            m_after.fill('\0');
        }
        void undo(RecordTableModel& table) override { table.setCellText(m_row, m_column, m_before); }
        void redo(RecordTableModel& table) override { table.setCellText(m_row, m_column, m_after); }

    private:
        int m_row;
        int m_column;
        Text m_before;
        Text m_after;
    };

    // Rows that left the table (a delete, a clear) or came into it (新建, an import, a load): either way the
    // same rows at the same places, kept here while they are out of the table.
    class RowsMoved : public TableChange
    {
    public:
        // When `removed` is true, `rows` holds the rows that are out of the table. When it is
        // false, the rows are in the table and the block stays empty until an undo takes them out.
        RowsMoved(const QString& name, std::vector<int> places, RecordTableModel::RowBlock rows, bool removed)
            : TableChange(name)
            , m_places(std::move(places))
            , m_rows(std::move(rows))
            , m_removed(removed)
        {
        }
        // Takes and puts alternate. Each takeOut refills m_rows and each putBack moves it back
        // out, so the rows are held either by the table or by this change, never by both.
        void undo(RecordTableModel& table) override { m_removed ? putBack(table) : takeOut(table); }
        void redo(RecordTableModel& table) override { m_removed ? takeOut(table) : putBack(table); }

    private:
        void takeOut(RecordTableModel& table)
        {
            // The same m_places list is used both ways, so putRows sets each row back at the place
            // it was taken from; places outside 1..count are skipped.
            m_rows = table.takeRows(m_places);
            renumber(table);
        }
        void putBack(RecordTableModel& table)
        {
            table.putRows(m_places, std::move(m_rows));
            renumber(table);
        }

        std::vector<int> m_places;
        RecordTableModel::RowBlock m_rows;
        bool m_removed;
    };

    class RowsReordered : public TableChange
    {
    public:
        RowsReordered(const QString& name, std::vector<int> order, int columnBefore, Qt::SortOrder orderBefore,
            int columnAfter, Qt::SortOrder orderAfter)
            : TableChange(name)
            , m_order(std::move(order))
            , m_inverse(m_order.size())
            , m_columnBefore(columnBefore)
            , m_orderBefore(orderBefore)
            , m_columnAfter(columnAfter)
            , m_orderAfter(orderAfter)
        {
            for (size_t i = 0; i < m_order.size(); ++i) {
                // Turns the map from new place to old index into its inverse. For example, order
                // {2,0,1} gives inverse {1,2,0}, and applying that puts each row back where it
                // was; order must be a permutation of 0..n-1.
                m_inverse[static_cast<size_t>(m_order[i])] = static_cast<int>(i);
            }
        }
        void undo(RecordTableModel& table) override { apply(table, m_inverse, m_columnBefore, m_orderBefore); }
        void redo(RecordTableModel& table) override { apply(table, m_order, m_columnAfter, m_orderAfter); }

    private:
        static void apply(RecordTableModel& table, const std::vector<int>& order, int column, Qt::SortOrder sortOrder)
        {
            // If the order moves nothing or its length does not match, no renumber is done, but
            // the sort mark below is still restored.
            if (table.reorderRows(order)) {
                renumber(table);
            }
            table.setSortMark(column, sortOrder);
        }

        std::vector<int> m_order;
        std::vector<int> m_inverse;
        int m_columnBefore;
        Qt::SortOrder m_orderBefore;
        int m_columnAfter;
        Qt::SortOrder m_orderAfter;
    };
} // namespace

std::unique_ptr<TableChange> TableChange::cellEdited(
    const QString& name, const RecordTableModel& table, int row, int column, const Text& before)
{
    // The after text is read from the table now, so this must be called once the edit is already
    // in the cell.
    return std::make_unique<CellEdit>(name, row, column, before, table.cellText(row, column));
}

std::unique_ptr<TableChange> TableChange::rowsRemoved(
    const QString& name, std::vector<int> places, RecordTableModel::RowBlock rows)
{
    return std::make_unique<RowsMoved>(name, std::move(places), std::move(rows), true);
}

std::unique_ptr<TableChange> TableChange::rowsAppended(const QString& name, const RecordTableModel& table, int first)
{
    // Places run from first to the current count: with 10 rows and first 8 they are {8,9,10}; if
    // first is past the end the list is empty.
    std::vector<int> places(static_cast<size_t>(std::max(table.recordRowCount() - first + 1, 0)));
    std::iota(places.begin(), places.end(), first);
    return std::make_unique<RowsMoved>(name, std::move(places), RecordTableModel::RowBlock(), false);
}

std::unique_ptr<TableChange> TableChange::rowsReordered(const QString& name, const RecordTableModel& table,
    std::vector<int> order, int columnBefore, Qt::SortOrder orderBefore)
{
    // The sort mark after the change is read from the table, so setSortMark must come before this
    // call.
    return std::make_unique<RowsReordered>(
        name, std::move(order), columnBefore, orderBefore, table.sortColumn(), table.sortOrder());
}
