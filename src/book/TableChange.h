// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "book/RecordTableModel.h"
#include "core/Text.h"

#include <QString>

#include <memory>
#include <vector>

// One change a command made to the table's rows, kept so that it can be undone and done again. A change
// is made by its command first and recorded afterwards; changes are undone and redone in the order of the
// history, so each finds the rows where it left them, by their places. Rows that leave the table are kept
// whole (moved, never copied), so a clear of a hundred thousand rows costs no copy to keep or to undo.
class TableChange
{
public:
    virtual ~TableChange() = default;

    // What the change was, as the undo item names it after "撤销": "编辑", "删除"...
    const QString& name() const { return m_name; }
    virtual void undo(RecordTableModel& table) = 0;
    virtual void redo(RecordTableModel& table) = 0;

    // A cell's text went from `before` to what it holds now.
    static std::unique_ptr<TableChange> cellEdited(
        const QString& name, const RecordTableModel& table, int row, int column, const Text& before);
    // The rows at these places (1-based, rising) were taken out of the table; `rows` holds them.
    static std::unique_ptr<TableChange> rowsRemoved(
        const QString& name, std::vector<int> places, RecordTableModel::RowBlock rows);
    // The rows from `first` to the end were appended.
    static std::unique_ptr<TableChange> rowsAppended(const QString& name, const RecordTableModel& table, int first);
    // The rows were put in this order (RecordTableModel::reorderRows) and the sort mark changed from
    // (column, order) before to what the table shows now.
    static std::unique_ptr<TableChange> rowsReordered(const QString& name, const RecordTableModel& table,
        std::vector<int> order, int columnBefore, Qt::SortOrder orderBefore);

protected:
    explicit TableChange(const QString& name)
        : m_name(name)
    {
    }

private:
    QString m_name;
};
