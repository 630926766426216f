// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/DeletedRows.h"

#include "book/RecordBook.h"

// Destruction wipes any kept cell text, as a new keep or a restore does.
DeletedRows::~DeletedRows()
{
    forget();
}

void DeletedRows::keepMarked(const RecordTableModel& table, const QList<Text>& hiddenPasswords, bool hiding)
{
    keep(table, hiddenPasswords, hiding, true);
}

void DeletedRows::keepAll(const RecordTableModel& table, const QList<Text>& hiddenPasswords, bool hiding)
{
    keep(table, hiddenPasswords, hiding, false);
}

void DeletedRows::keep(const RecordTableModel& table, const QList<Text>& hiddenPasswords, bool hiding, bool markedOnly)
{
    QList<Kept> kept;
    const int n = table.recordRowCount();
    // Rows run from 1 to recordRowCount and cells from 1 to CellCount, as the table numbers them;
    // kept rows are stored in ascending place order.
    for (int row = 1; row <= n; ++row) {
        if (markedOnly && !table.isRowSelected(row)) {
            continue;
        }
        Kept& k = kept.emplace_back(Kept { row, {} });
        for (int c = 1; c <= RecordTableModel::CellCount; ++c) {
            k.cells[size_t(c - 1)] = table.cellText(row, c);
        }
        // While hiding, the cell shows only the mask, so the real password comes from the list,
        // row r at index r-1; a row past the list keeps its cell as shown.
        if (hiding && row <= hiddenPasswords.size()) {
            k.cells[RecordBook::PasswordColumn - 1] = hiddenPasswords.at(row - 1);
        }
    }
    if (kept.isEmpty()) {
        return; // nothing is removed: the last removal stays undoable
    }
    // The earlier removal is wiped only once there is something new to keep.
    forget();
    m_rows = std::move(kept);
}

int DeletedRows::restore(RecordTableModel& table, QList<Text>& hiddenPasswords, bool hiding)
{
    if (m_rows.isEmpty()) {
        return 0;
    }
    table.flushDeferred();
    QList<std::pair<int, RecordTableModel::RowTexts>> rows;
    rows.reserve(m_rows.size());
    for (const Kept& k : std::as_const(m_rows)) {
        rows.append({ k.place, k.cells });
        if (hiding) {
            // While hiding, restored rows show the mask again, and their real passwords go back
            // into the list below.
            rows.last().second[RecordBook::PasswordColumn - 1] = RecordBook::passwordMask();
        }
    }
    if (hiding) {
        // Items past the last row belong to no row (a clear leaves them); the list is one per row again.
        hiddenPasswords.resize(std::min<qsizetype>(hiddenPasswords.size(), table.recordRowCount()));
        for (const Kept& k : std::as_const(m_rows)) {
            // Inserted in ascending place order, each password lands at its old index. With rows 2
            // and 5 of five removed, the list a,c,d becomes a,b,c,d, then a,b,c,d,e; a place past
            // the end goes to the end.
            const qsizetype at = std::min<qsizetype>(k.place - 1, hiddenPasswords.size());
            hiddenPasswords.insert(at, k.cells[RecordBook::PasswordColumn - 1]);
        }
    }
    table.insertRowsAt(rows);
    // Restored rows bring their old numbers, so the whole column is numbered again and its change
    // announced.
    table.numberRows(RecordBook::NumberColumn);
    table.notifyColumnChanged(RecordBook::NumberColumn);
    // Counted before forget empties the list.
    const int restored = count();
    forget();
    return restored;
}

void DeletedRows::forget()
{
    // Each cell's text is overwritten with zero bytes before the list is cleared.
    for (Kept& k : m_rows) {
        for (Text& cell : k.cells) {
            cell.fill('\0');
        }
    }
    m_rows.clear();
}
