// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Gbk.h"
#include "core/Text.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVector>

#include <array>
#include <cstring>
#include <optional>

// The exchange text: per table row its eight cell texts, each followed by "--"; no line breaks,
// no byte-order mark, no escaping. Pure functions, no file access.
namespace ExchangeFormat
{
    constexpr int itemsPerRow = 8;
    using Row = std::array<Text, itemsPerRow>;

    // Every cell of every row followed by "--".
    Text build(const QVector<Row>& rows);

    // Splits a text into its items. The scan steps over double-byte characters (a byte of 128 or
    // more takes the next byte with it, so a hyphen right after it starts no separator); two
    // separators in a row give an empty item; the text after the last separator is an item only
    // when not empty; "---" is a separator followed by an item starting with "-". Only the bytes
    // before the first zero byte are read. The views point into `text`.
    QList<QByteArrayView> splitViews(QByteArrayView text);
    // The same split, calling visit(item) for each item in order, holding no list.
    template <typename Visit> void forEachItem(QByteArrayView text, Visit&& visit)
    {
        if (const void* zero = text.isEmpty() ? nullptr : std::memchr(text.data(), 0, size_t(text.size()))) {
            text = text.first(static_cast<const char*>(zero) - text.data());
        }
        qsizetype start = 0;
        qsizetype i = 0;
        while (text.size() - i >= 2) {
            if (text[i] == '-' && text[i + 1] == '-') {
                visit(text.sliced(start, i - start));
                i += 2;
                start = i;
            } else {
                i += Gbk::isLeadByte(text[i]) ? 2 : 1;
            }
        }
        if (start < text.size()) {
            visit(text.sliced(start));
        }
    }
    // Whether the scan above finds a separator in the text (before its first zero byte).
    bool holdsSeparator(QByteArrayView text);
    // As splitViews, each item an owned copy.
    QList<Text> split(const Text& text);

    // Whole rows in a list of items; the items after the last whole row are dropped.
    constexpr qsizetype wholeRows(qsizetype itemCount)
    {
        return itemCount / itemsPerRow;
    }

    // True when the cell, written and split again, comes back byte for byte: no zero byte, no
    // separator where the scan would find one, no "-" or lone lead byte at its end that would run
    // into the separator written after it.
    bool survivesRoundTrip(QByteArrayView cell);

    // The bytes to split: a file that starts with a UTF-8 or UTF-16 byte order mark is decoded and
    // turned into GB18030 bytes; any other file is GBK bytes already and is returned as it is.
    Text toGbkText(const QByteArray& file);
    // The text of a file that starts with a UTF-8 or UTF-16 byte order mark; none without a mark.
    std::optional<QString> decodeMarkedText(QByteArrayView file);
} // namespace ExchangeFormat
