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

RecordTableModel::RowBlock RecordTableModel::takeRows(const std::vector<int>& places)
{
    flushDeferred();
    RowBlock block;
    block.m_rows.reserve(places.size());
    // Runs of neighbouring places, 0-based and inclusive.
    std::vector<std::pair<size_t, size_t>> runs;
    for (const int place : places) {
        if (place < 1 || place > recordRowCount()) {
            continue;
        }
        const size_t i = static_cast<size_t>(place - 1);
        block.m_rows.push_back(std::move(m_rows[i]));
        if (!runs.empty() && runs.back().second + 1 == i) {
            runs.back().second = i;
        } else {
            runs.emplace_back(i, i);
        }
    }
    if (runs.size() <= static_cast<size_t>(MaxRemovalRuns)) {
        for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
            removeRowRun(run->first, run->second);
        }
        return block;
    }
    // Many scattered rows: one linear pass under a reset.
    beginResetModel();
    size_t kept = 0;
    size_t run = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        while (run < runs.size() && runs[run].second < i) {
            ++run;
        }
        if (run < runs.size() && runs[run].first <= i) {
            continue; // taken
        }
        if (kept != i) {
            m_rows[kept] = std::move(m_rows[i]);
        }
        ++kept;
    }
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(kept), m_rows.end());
    m_shownRowCount = m_rows.size();
    endResetModel();
    return block;
}

void RecordTableModel::putRows(const std::vector<int>& places, RowBlock&& rows)
{
    flushDeferred();
    std::vector<Row>& taken = rows.m_rows;
    const size_t count = std::min(places.size(), taken.size());
    for (Row& row : taken) {
        row.selected = false;
    }
    // Runs of neighbouring places go back with one notice each.
    std::vector<std::pair<size_t, size_t>> runs; // [first, last) into places
    for (size_t k = 0; k < count; ++k) {
        if (!runs.empty() && places[k] == places[k - 1] + 1) {
            runs.back().second = k + 1;
        } else {
            runs.emplace_back(k, k + 1);
        }
    }
    if (runs.size() <= static_cast<size_t>(MaxRemovalRuns)) {
        for (const auto& [first, last] : runs) {
            const int at = std::clamp(places[first], 1, recordRowCount() + 1) - 1;
            beginInsertRows({}, at, at + static_cast<int>(last - first) - 1);
            m_rows.insert(m_rows.begin() + at,
                std::make_move_iterator(taken.begin() + static_cast<std::ptrdiff_t>(first)),
                std::make_move_iterator(taken.begin() + static_cast<std::ptrdiff_t>(last)));
            m_shownRowCount = m_rows.size();
            endInsertRows();
        }
        taken.clear();
        return;
    }
    // Many scattered rows: one merge under a reset.
    beginResetModel();
    std::vector<Row> merged;
    merged.reserve(m_rows.size() + count);
    size_t next = 0;
    for (size_t k = 0; k < count; ++k) {
        while (merged.size() + 1 < static_cast<size_t>(std::max(places[k], 1)) && next < m_rows.size()) {
            merged.push_back(std::move(m_rows[next++]));
        }
        merged.push_back(std::move(taken[k]));
    }
    while (next < m_rows.size()) {
        merged.push_back(std::move(m_rows[next++]));
    }
    m_rows = std::move(merged);
    m_shownRowCount = m_rows.size();
    endResetModel();
    taken.clear();
}
