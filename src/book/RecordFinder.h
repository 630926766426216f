// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Text.h"

#include <QByteArrayView>
#include <QList>

class RecordTableModel;

// Finding rows by text, on the cells' GBK bytes. ASCII letters match in either case; other characters
// match byte for byte, and only whole characters: a trail byte of a double-byte character never
// matches an ASCII letter. The password column is never searched, nor the row number and the button.
class RecordFinder
{
public:
    // Whether `cell` holds `needle` (both GBK/GB18030 bytes). An empty needle matches nothing.
    static bool contains(QByteArrayView cell, QByteArrayView needle);
    // The rows (1-based, in order) with a searched cell that holds `needle`.
    static QList<int> matchingRows(const RecordTableModel& table, const Text& needle);
    // Whether the column (1-based) is searched.
    static bool isSearched(int column);
};
