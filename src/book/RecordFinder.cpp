#include "book/RecordFinder.h"

#include "book/RecordBook.h"
#include "book/RecordTableModel.h"

namespace
{
    // Bytes in a GB18030 character starting at `at`: four for the four-byte forms (second byte a digit),
    // two for the other non-ASCII lead bytes, one for ASCII.
    qsizetype characterLength(QByteArrayView text, qsizetype at)
    {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x81 || at + 1 >= text.size()) {
            return 1;
        }
        const auto second = static_cast<unsigned char>(text[at + 1]);
        if (second >= '0' && second <= '9' && at + 3 < text.size()) {
            return 4;
        }
        return 2;
    }

    char foldAscii(char c)
    {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }

    // Compares whole characters from `at`: ASCII letters in either case, every other byte exactly.
    bool matchesAt(QByteArrayView cell, qsizetype at, QByteArrayView needle)
    {
        if (cell.size() - at < needle.size()) {
            return false;
        }
        qsizetype i = 0;
        while (i < needle.size()) {
            const qsizetype length = characterLength(cell, at + i);
            if (length == 1) {
                if (foldAscii(cell[at + i]) != foldAscii(needle[i])) {
                    return false;
                }
            } else if (i + length > needle.size() || cell.sliced(at + i, length) != needle.sliced(i, length)) {
                return false;
            }
            i += length;
        }
        return true;
    }
} // namespace

bool RecordFinder::contains(QByteArrayView cell, QByteArrayView needle)
{
    if (needle.isEmpty()) {
        return false;
    }
    for (qsizetype at = 0; at + needle.size() <= cell.size(); at += characterLength(cell, at)) {
        if (matchesAt(cell, at, needle)) {
            return true;
        }
    }
    return false;
}

bool RecordFinder::isSearched(int column)
{
    return column > RecordBook::NumberColumn && column < RecordBook::ButtonColumn
        && column != RecordBook::PasswordColumn;
}

QList<int> RecordFinder::matchingRows(const RecordTableModel& table, const Text& needle)
{
    QList<int> rows;
    if (needle.isEmpty()) {
        return rows;
    }
    table.forEachRow(1, table.recordRowCount(), [&](int row, const RecordTableModel::RowViews& cells) {
        for (int column = 1; column <= RecordTableModel::CellCount; ++column) {
            if (isSearched(column) && contains(cells[static_cast<size_t>(column - 1)], needle)) {
                rows.append(row);
                return;
            }
        }
    });
    return rows;
}
