// SPDX-License-Identifier: GPL-3.0-or-later

#include "exchange/ExchangeFormat.h"

#include <QStringDecoder>

#include <utility>

namespace ExchangeFormat
{
    Text build(const QVector<Row>& rows)
    {
        Text text;
        for (const Row& row : rows) {
            for (const Text& cell : row) {
                // The last cell of each row is followed by "--" as well: one row of eight empty
                // cells is sixteen hyphens.
                text.append(cell).append("--", 2);
            }
        }
        return text;
    }

    QList<QByteArrayView> splitViews(QByteArrayView text)
    {
        QList<QByteArrayView> items;
        // The views point into the caller's bytes and are valid only while those bytes live.
        forEachItem(text, [&items](QByteArrayView item) { items.append(item); });
        return items;
    }

    QList<Text> split(const Text& text)
    {
        QList<Text> items;
        forEachItem(text, [&items](QByteArrayView item) { items.append(item.toByteArray()); });
        return items;
    }

    bool holdsSeparator(QByteArrayView text)
    {
        const qsizetype zero = text.indexOf('\0');
        const QByteArrayView scanned = zero < 0 ? text : text.first(zero);
        // Without a separator the scan gives one item: the whole text.
        bool found = false;
        // "ab--" gives the item "ab", shorter than the four bytes scanned, so true; "--" gives an
        // empty item, also true; empty text gives no item, so false.
        forEachItem(scanned, [&](QByteArrayView item) { found = found || item.size() != scanned.size(); });
        return found;
    }

    bool survivesRoundTrip(QByteArrayView cell)
    {
        if (cell.contains('\0')) {
            return false;
        }
        // Walk the cell as the split will, with "--" written after it.
        qsizetype i = 0;
        while (i < cell.size()) {
            // "a-" fails: written as "a---" it splits into "a" and "-".
            if (cell[i] == '-' && (i + 1 == cell.size() || cell[i + 1] == '-')) {
                return false;
            }
            // A hyphen right after a lead byte is stepped over, as the scan does, so it raises no
            // failure.
            i += Gbk::isLeadByte(cell[i]) ? 2 : 1;
        }
        // Past the end: a lead byte took the separator's first hyphen.
        return i == cell.size();
    }

    std::optional<QString> decodeMarkedText(QByteArrayView file)
    {
        static const std::pair<QByteArrayView, QStringConverter::Encoding> marks[] = {
            { "\xEF\xBB\xBF", QStringConverter::Utf8 },
            { "\xFF\xFE", QStringConverter::Utf16LE },
            { "\xFE\xFF", QStringConverter::Utf16BE },
        };
        for (const auto& [mark, encoding] : marks) {
            if (file.startsWith(mark)) {
                QStringDecoder decode(encoding, QStringConverter::Flag::Stateless);
                // Only the mark is cut off before decoding.
                return decode(file.sliced(mark.size()));
            }
        }
        return std::nullopt;
    }

    Text toGbkText(const QByteArray& file)
    {
        const std::optional<QString> marked = decodeMarkedText(file);
        // Unmarked bytes are taken as GBK without any check.
        return marked ? Gbk::encode(*marked) : file;
    }
} // namespace ExchangeFormat
