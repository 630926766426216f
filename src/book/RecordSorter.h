// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Text.h"

#include <QByteArrayView>
#include <QList>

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
    // selection flags and, item by item, the hidden passwords move with them. In hiding mode the
    // password column sorts by the hidden passwords, not by their masks. A button column is not sorted.
    static void sortRecords(
        RecordTableModel& table, QList<Text>& hiddenPasswords, bool hiding, int column, Qt::SortOrder order);
};
