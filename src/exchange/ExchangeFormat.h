#pragma once

#include "text/Text.h"

#include <QByteArrayView>
#include <QList>
#include <QVector>

#include <array>
#include <functional>

// The exchange text: per table row its eight cell texts, each followed by "--"; no line breaks,
// no byte-order mark, no escaping. Pure functions, no file access.
namespace ExchangeFormat
{
    constexpr int itemsPerRow = 8;
    using Row = std::array<Text, itemsPerRow>;

    // Gives the text of a cell: row 0 .. rows - 1, item 0 .. 7 (item i is table column i + 2).
    // Called once per cell, in file order. Returning a shared Text costs no copy of its bytes.
    using CellReader = std::function<Text(int row, int item)>;

    // Builds the text of `rows` rows without copying the table first.
    Text build(int rows, const CellReader& cell);
    Text build(const QVector<Row>& rows);

    // Splits a text into its items. The scan steps over double-byte characters (a byte of 128 or
    // more takes the next byte with it, so a hyphen right after it starts no separator); two
    // separators in a row give an empty item; the text after the last separator is an item only
    // when not empty; "---" is a separator followed by an item starting with "-". Only the bytes
    // before the first zero byte are read.
    // The views point into `text` and stay valid as long as its bytes do.
    QList<QByteArrayView> splitViews(QByteArrayView text);
    // As splitViews, each item an owned copy.
    QList<Text> split(const Text& text);

    // Whole rows in a list of items; the items after the last whole row are dropped.
    inline qsizetype wholeRows(qsizetype itemCount)
    {
        return itemCount / itemsPerRow;
    }
} // namespace ExchangeFormat
