// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "book/TableChange.h"
#include "core/Text.h"

#include <QByteArrayView>
#include <QList>

#include <memory>
#include <vector>

class RecordTableModel;

// Sorting the book's rows by a column: text in the order of the Chinese system collation (pinyin, digit
// runs as numbers), the row number as a number. Ties keep their order, in both directions.
class RecordSorter
{
public:
    // The rows' new order (0-based, row i + 1 takes the row that was order[i] + 1) for these cells (GBK).
    static std::vector<int> sortedOrder(const QList<QByteArrayView>& cells, bool numbers, Qt::SortOrder order);
    // Sorts the rows by the column and marks the model with it; the rows are renumbered, and their
    // selection flags move with them. A masked column sorts by its real texts. A button column is not sorted.
    // Returns the change for the undo history ("排序"); null when no row moved.
    static std::unique_ptr<TableChange> sortRecords(RecordTableModel& table, int column, Qt::SortOrder order);
};
