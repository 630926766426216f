// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/RecordFinder.h"

#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "core/AsciiCase.h"

#include <cstring>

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
                if (AsciiCase::small(cell[at + i]) != AsciiCase::small(needle[i])) {
                    return false;
                }
            } else if (i + length > needle.size() || cell.sliced(at + i, length) != needle.sliced(i, length)) {
                return false;
            }
            i += length;
        }
        return true;
    }

    // Whether a character of the cell starts at `at`, not the second byte of one.
    bool startsCharacter(QByteArrayView cell, qsizetype at)
    {
        qsizetype i = 0;
        while (i < at) {
            i += characterLength(cell, i);
        }
        return i == at;
    }

    // The places in [from, end) where either byte stands, in order, each found once.
    class BytePlaces
    {
    public:
        BytePlaces(const char* from, const char* end, char a, char b)
            : m_end(end)
            , m_a(a)
            , m_b(b)
            , m_nextA(find(from, a))
            , m_nextB(a == b ? nullptr : find(from, b))
        {
        }
        // The next place, or null after the last.
        const char* next()
        {
            const char* hit = !m_nextB || (m_nextA && m_nextA < m_nextB) ? m_nextA : m_nextB;
            if (hit && hit == m_nextA) {
                m_nextA = find(hit + 1, m_a);
            } else if (hit) {
                m_nextB = find(hit + 1, m_b);
            }
            return hit;
        }

    private:
        const char* find(const char* from, char c) const
        {
            return static_cast<const char*>(std::memchr(from, c, static_cast<size_t>(m_end - from)));
        }

        const char* m_end;
        char m_a;
        char m_b;
        const char* m_nextA;
        const char* m_nextB;
    };

    // Whether a searched cell of the row holds the needle, whose first byte is `lower` or `upper`.
    bool rowHolds(const RecordTableModel::RowViews& cells, QByteArrayView needle, char lower, char upper)
    {
        // The row's cells lie back to back; the searched ones are among columns 2 to 9.
        const QByteArrayView& firstCell = cells[RecordBook::NumberColumn];
        const QByteArrayView& lastCell = cells[RecordBook::ButtonColumn - 2];
        BytePlaces places(firstCell.data(), lastCell.data() + lastCell.size(), lower, upper);
        size_t c = RecordBook::NumberColumn;
        while (const char* hit = places.next()) {
            while (cells[c].data() + cells[c].size() <= hit) {
                ++c;
            }
            const QByteArrayView cell = cells[c];
            const qsizetype at = hit - cell.data();
            if (RecordFinder::isSearched(static_cast<int>(c) + 1) && startsCharacter(cell, at)
                && matchesAt(cell, at, needle)) {
                return true;
            }
        }
        return false;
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
    // The places where the needle's first byte stands, in either case, found by a byte search over the
    // whole row; only those are checked. This is what keeps a key typed into the find box within a frame
    // on a hundred thousand rows (bench/).
    const char lower = AsciiCase::small(needle[0]);
    const char upper = AsciiCase::capital(lower);
    table.forEachRow(1, table.recordRowCount(), [&](int row, const RecordTableModel::RowViews& cells) {
        if (rowHolds(cells, needle, lower, upper)) {
            rows.append(row);
        }
    });
    return rows;
}
