#pragma once

#include "text/Text.h"

#include <QByteArrayView>
#include <QList>
#include <QVector>

#include <array>
#include <bit>
#include <cstring>

// The exchange text: per table row its eight cell texts, each followed by "--"; no line breaks,
// no byte-order mark, no escaping. Pure functions, no file access.
namespace ExchangeFormat
{
    constexpr int itemsPerRow = 8;
    using Row = std::array<Text, itemsPerRow>;

    // Finds the separators of a text in order, 64 bytes at a time, by the rule of splitViews: per block,
    // the bytes that start a character, and the hyphen pairs among them, come from a few bit operations.
    class SeparatorScanner
    {
    public:
        // Scans [begin, end) whole: the caller cuts the text at a zero byte first.
        SeparatorScanner(const char* begin, const char* end)
            : m_begin(begin)
            , m_size(end - begin)
        {
        }

        // The first byte of the next separator, or nullptr when there is none left.
        const char* next()
        {
            while (m_bits == 0) {
                if (m_scanned >= m_size)
                    return nullptr;
                loadBlock();
            }
            const int bit = std::countr_zero(m_bits);
            m_bits &= m_bits - 1;
            // A bit marks a separator's second byte; its first may be the previous block's last.
            return m_begin + (m_scanned - blockBytes) + bit - 1;
        }

    private:
        static constexpr qsizetype blockBytes = 64;
        void loadBlock();

        const char* m_begin;
        qsizetype m_size;
        qsizetype m_scanned = 0; // bytes of the blocks loaded so far
        quint64 m_bits = 0; // separators' second bytes in the last block, not yet returned
        quint64 m_trailCarry = 0; // the next block's first byte is a double-byte character's second
        quint64 m_pairCarry = 0; // the next block's first byte follows a hyphen that may open a separator
    };

    // Copies n bytes, sizeof(Word) <= n <= 2 * sizeof(Word), as two words that may overlap.
    template <typename Word> inline void copyTwoWords(char* out, const char* src, size_t n)
    {
        Word head;
        Word tail;
        std::memcpy(&head, src, sizeof(Word));
        std::memcpy(&tail, src + n - sizeof(Word), sizeof(Word));
        std::memcpy(out, &head, sizeof(Word));
        std::memcpy(out + n - sizeof(Word), &tail, sizeof(Word));
    }

    // Writes an item and its separator at `out`, which has room for item.size() + 2 bytes; returns
    // the end. Short items, the usual ones, are copied inline rather than through a call.
    inline char* writeItem(char* out, QByteArrayView item)
    {
        const char* src = item.data();
        const size_t n = size_t(item.size());
        if (n > 16) {
            std::memcpy(out, src, n);
        } else if (n >= 8) {
            copyTwoWords<quint64>(out, src, n);
        } else if (n >= 4) {
            copyTwoWords<quint32>(out, src, n);
        } else if (n > 0) {
            out[0] = src[0];
            out[n / 2] = src[n / 2];
            out[n - 1] = src[n - 1];
        }
        out[n] = '-';
        out[n + 1] = '-';
        return out + n + 2;
    }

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
