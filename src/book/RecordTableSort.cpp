// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/RecordTableModel.h"

// Putting the rows in a new order, and the header's sort mark.

bool RecordTableModel::reorderRows(const std::vector<int>& order)
{
    flushDeferred();
    if (order.size() != m_rows.size()) {
        return false;
    }
    bool moves = false;
    for (size_t i = 0; i < order.size() && !moves; ++i) {
        moves = order[i] != static_cast<int>(i);
    }
    if (!moves) {
        return false;
    }
    // A reset rather than a layout change: the views mirror the selection flags again from scratch, and
    // no persistent index has to be carried over a hundred thousand rows.
    beginResetModel();
    std::vector<Row> rows;
    rows.reserve(m_rows.size());
    for (const int from : order) {
        rows.push_back(std::move(m_rows[static_cast<size_t>(from)]));
    }
    m_rows.swap(rows);
    endResetModel();
    return true;
}

void RecordTableModel::setSortMark(int column, Qt::SortOrder order)
{
    const int old = m_sortColumn;
    m_sortColumn = isSortable(column) ? column : 0;
    m_sortOrder = order;
    for (const int changed : { old, m_sortColumn }) {
        if (changed > 0) {
            emit headerDataChanged(Qt::Horizontal, changed - 1, changed - 1);
        }
    }
}

QVariant RecordTableModel::sortHeaderData(int column, int role) const
{
    if (!isSortable(column)) {
        return {};
    }
    switch (role) {
    case Qt::ToolTipRole:
        return QStringLiteral("单击按此列排序，再次单击反向排序（Ctrl+%1）").arg(column);
    case Qt::InitialSortOrderRole:
        return static_cast<int>(Qt::AscendingOrder);
    case Qt::AccessibleDescriptionRole:
        if (column != m_sortColumn) {
            return QStringLiteral("单击排序");
        }
        return m_sortOrder == Qt::AscendingOrder ? QStringLiteral("升序排列") : QStringLiteral("降序排列");
    default:
        return {};
    }
}
