// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/RecordTableModel.h"

// Marking rows for deletion, removing them, and putting removed rows back.

namespace
{
    // Past this many separate runs of selected rows one reset is cheaper than a removal per run.
    constexpr int MaxRemovalRuns = 64;
} // namespace

bool RecordTableModel::isRowSelected(int row) const
{
    return row >= 1 && row <= recordRowCount() && m_rows[row - 1].selected;
}

void RecordTableModel::setRowSelected(int row, bool selected)
{
    if (row == 0) {
        bool changedShown = false;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            changedShown |= m_rows[i].selected && i < m_shownRowCount;
            m_rows[i].selected = false;
        }
        if (changedShown && !m_columns.isEmpty()) {
            emit dataChanged(
                index(0, 0), index(static_cast<int>(m_shownRowCount) - 1, columnCount() - 1), { SelectedRole });
        }
        return;
    }
    if (row < 1 || row > recordRowCount() || m_rows[row - 1].selected == selected) {
        return;
    }
    m_rows[row - 1].selected = selected;
    emitRowChanged(row, { SelectedRole });
}

int RecordTableModel::selectedRowCount() const
{
    return static_cast<int>(std::count_if(m_rows.cbegin(), m_rows.cend(), [](const Row& r) { return r.selected; }));
}

void RecordTableModel::removeSelectedRows()
{
    // Deferred rows are unknown to the views: drop them quietly.
    m_rows.erase(
        m_rows.begin() + static_cast<std::ptrdiff_t>(compactUnselected(m_shownRowCount, m_rows.size())), m_rows.end());

    // Runs of selected rows among the rows the views know, as long as they are few enough to remove one by one.
    QList<std::pair<size_t, size_t>> runs;
    for (size_t i = 0; i < m_shownRowCount && runs.size() <= MaxRemovalRuns; ++i) {
        if (!m_rows[i].selected) {
            continue;
        }
        if (!runs.isEmpty() && runs.last().second + 1 == i) {
            runs.last().second = i;
        } else {
            runs.append({ i, i });
        }
    }
    if (runs.isEmpty()) {
        return;
    }
    if (runs.size() <= MaxRemovalRuns) {
        for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
            removeRowRun(run->first, run->second);
        }
        return;
    }
    // Many scattered rows: one linear pass under a reset keeps this O(n).
    beginResetModel();
    const size_t kept = compactUnselected(0, m_shownRowCount);
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(kept),
        m_rows.begin() + static_cast<std::ptrdiff_t>(m_shownRowCount));
    m_shownRowCount = kept;
    endResetModel();
}

size_t RecordTableModel::compactUnselected(size_t first, size_t last)
{
    // The rows that stay move up in order; the others' buffers are released on the way.
    size_t kept = first;
    for (size_t i = first; i < last; ++i) {
        Row& row = m_rows[i];
        if (row.selected) {
            row.bytes = QByteArray();
        } else {
            if (kept != i) {
                m_rows[kept] = std::move(row);
            }
            ++kept;
        }
    }
    // Rows from `kept` to `last` are left empty, cheap to erase.
    return kept;
}

void RecordTableModel::removeRowRun(size_t first, size_t last)
{
    beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
    m_rows.erase(
        m_rows.begin() + static_cast<std::ptrdiff_t>(first), m_rows.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    m_shownRowCount -= last - first + 1;
    endRemoveRows();
}

void RecordTableModel::removeAllRows()
{
    if (m_shownRowCount > 0) {
        beginRemoveRows({}, 0, static_cast<int>(m_shownRowCount) - 1);
        m_rows.clear();
        m_shownRowCount = 0;
        endRemoveRows();
    }
    m_rows.clear();
    m_rows.shrink_to_fit();
}

void RecordTableModel::insertRowsAt(const QList<std::pair<int, RowTexts>>& rows)
{
    flushDeferred();
    if (rows.size() <= MaxRemovalRuns) {
        for (const auto& [place, texts] : rows) {
            const int at = std::clamp(place, 1, recordRowCount() + 1) - 1;
            beginInsertRows({}, at, at);
            m_rows.insert(m_rows.begin() + at, Row {})->setTexts(texts);
            m_shownRowCount = m_rows.size();
            endInsertRows();
        }
        return;
    }
    // Many rows (a whole cleared table): one merge under a reset keeps this O(n).
    beginResetModel();
    std::vector<Row> merged;
    merged.reserve(m_rows.size() + static_cast<size_t>(rows.size()));
    size_t next = 0;
    for (const auto& [place, texts] : rows) {
        while (merged.size() + 1 < static_cast<size_t>(std::max(place, 1)) && next < m_rows.size()) {
            merged.push_back(std::move(m_rows[next++]));
        }
        merged.emplace_back().setTexts(texts);
    }
    while (next < m_rows.size()) {
        merged.push_back(std::move(m_rows[next++]));
    }
    m_rows = std::move(merged);
    m_shownRowCount = m_rows.size();
    endResetModel();
}
