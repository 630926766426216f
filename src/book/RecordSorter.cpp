// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/RecordSorter.h"

#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "book/TableChange.h"
#include "core/Gbk.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <numeric>

namespace
{
    // Sorts the row indices by a key per row, stably; descending keeps ties in their order too.
    template <typename Key, typename Less>
    std::vector<int> orderBy(const std::vector<Key>& keys, Less less, Qt::SortOrder order)
    {
        std::vector<int> rows(keys.size());
        std::iota(rows.begin(), rows.end(), 0);
        if (order == Qt::AscendingOrder) {
            std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return less(keys[a], keys[b]); });
        } else {
            std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return less(keys[b], keys[a]); });
        }
        return rows;
    }

    // Numbers first, by value; anything else after them, byte for byte.
    struct NumberKey {
        bool isNumber = false;
        long long value = 0;
        QByteArrayView text;
    };

    bool numberLess(const NumberKey& a, const NumberKey& b)
    {
        if (a.isNumber != b.isNumber) {
            return a.isNumber;
        }
        return a.isNumber ? a.value < b.value : a.text < b.text;
    }

    NumberKey numberKey(QByteArrayView cell)
    {
        NumberKey key { false, 0, cell };
        const char* end = cell.data() + cell.size();
        const auto parsed = std::from_chars(cell.data(), end, key.value);
        key.isNumber = !cell.isEmpty() && parsed.ec == std::errc() && parsed.ptr == end;
        return key;
    }
} // namespace

std::vector<int> RecordSorter::sortedOrder(const QList<QByteArrayView>& cells, bool numbers, Qt::SortOrder order)
{
    if (numbers) {
        std::vector<NumberKey> keys;
        keys.reserve(size_t(cells.size()));
        for (const QByteArrayView cell : cells) {
            keys.push_back(numberKey(cell));
        }
        return orderBy(keys, numberLess, order);
    }
    // One sort key per cell, made once: comparing keys is a byte compare, where comparing texts through
    // the collation each time would cost a conversion per comparison.
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    collator.setNumericMode(true);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(cells.size()));
    for (const QByteArrayView cell : cells) {
        // Through Gbk: a static Qt (the Windows build) has no GB18030 converter of its own.
        keys.push_back(collator.sortKey(Gbk::decode(cell.toByteArray())));
    }
    return orderBy(
        keys, [](const QCollatorSortKey& a, const QCollatorSortKey& b) { return a.compare(b) < 0; }, order);
}

std::unique_ptr<TableChange> RecordSorter::sortRecords(RecordTableModel& table, int column, Qt::SortOrder order)
{
    if (!table.isSortable(column)) {
        return nullptr;
    }
    table.flushDeferred();
    const int n = table.recordRowCount();
    QList<QByteArrayView> cells;
    cells.reserve(n);
    for (int row = 1; row <= n; ++row) {
        cells.append(table.cellView(row, column));
    }
    std::vector<int> rows = sortedOrder(cells, column == RecordBook::NumberColumn, order);
    cells.clear(); // the views point into the rows about to move
    const int columnBefore = table.sortColumn();
    const Qt::SortOrder orderBefore = table.sortOrder();
    const bool moved = table.reorderRows(rows);
    if (moved) {
        table.numberRows(RecordBook::NumberColumn);
        table.notifyColumnChanged(RecordBook::NumberColumn);
    }
    table.setSortMark(column, order);
    return moved ? TableChange::rowsReordered(QStringLiteral("排序"), table, std::move(rows), columnBefore, orderBefore)
                 : nullptr;
}
