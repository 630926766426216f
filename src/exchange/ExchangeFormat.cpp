#include "exchange/ExchangeFormat.h"

#include <QStringDecoder>

namespace ExchangeFormat
{
    Text build(const QVector<Row>& rows)
    {
        Text text;
        for (const Row& row : rows) {
            for (const Text& cell : row) {
                text.append(cell).append("--", 2);
            }
        }
        return text;
    }

    QList<QByteArrayView> splitViews(QByteArrayView text)
    {
        QList<QByteArrayView> items;
        forEachItem(text, [&items](QByteArrayView item) { items.append(item); });
        return items;
    }

    QList<Text> split(const Text& text)
    {
        QList<Text> items;
        forEachItem(text, [&items](QByteArrayView item) { items.append(item.toByteArray()); });
        return items;
    }

    bool survivesRoundTrip(QByteArrayView cell)
    {
        if (cell.contains('\0')) {
            return false;
        }
        // Walk the cell as the split will, with "--" written after it.
        qsizetype i = 0;
        while (i < cell.size()) {
            if (cell[i] == '-' && (i + 1 == cell.size() || cell[i + 1] == '-')) {
                return false;
            }
            i += Gbk::isLeadByte(cell[i]) ? 2 : 1;
        }
        // Past the end: a lead byte took the separator's first hyphen.
        return i == cell.size();
    }

    Text toGbkText(const QByteArray& file)
    {
        struct Mark {
            QByteArrayView bytes;
            QStringConverter::Encoding encoding;
        };
        static const Mark marks[] = {
            { "\xEF\xBB\xBF", QStringConverter::Utf8 },
            { "\xFF\xFE", QStringConverter::Utf16LE },
            { "\xFE\xFF", QStringConverter::Utf16BE },
        };
        for (const Mark& mark : marks) {
            if (file.startsWith(mark.bytes)) {
                QStringDecoder decode(mark.encoding);
                return Gbk::encode(decode(QByteArrayView(file).sliced(mark.bytes.size())));
            }
        }
        return file;
    }
} // namespace ExchangeFormat
