#include "exchange/ExchangeFormat.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
    constexpr qsizetype separatorSize = 2;

    template <typename Visit> void forEachCell(const QVector<ExchangeFormat::Row>& rows, Visit visit)
    {
        for (const ExchangeFormat::Row& row : rows) {
            for (const Text& text : row)
                visit(text);
        }
    }

    constexpr quint64 evenBits = 0x5555555555555555ULL;

    // The bytes that a byte of `takers` takes with it, where a byte taken by the one before takes
    // nothing: a double-byte character's second byte, or a separator's second hyphen. A run of takers
    // alternates taker, taken; `carry` says that the first byte is taken by the previous block and
    // comes back set when this block's last byte takes the next block's first.
    quint64 takenBytes(quint64 takers, quint64& carry)
    {
        takers &= ~carry;
        const quint64 follows = takers << 1 | carry;
        // Adding its first bit to a run that starts on an odd bit clears the run and sets the bit after
        // it, which flips the even-bit pattern for that run alone.
        const quint64 oddStarts = takers & ~evenBits & ~follows;
        quint64 evenRuns = 0;
        carry = __builtin_add_overflow(oddStarts, takers, &evenRuns) ? 1 : 0;
        return ((evenRuns << 1) ^ evenBits) & follows;
    }

    // Every cell followed by the separator, written into one buffer of the exact size.
    template <typename Cells> Text assemble(const Cells& cells)
    {
        qsizetype size = 0;
        forEachCell(cells, [&size](const Text& text) { size += text.size() + separatorSize; });
        Text out(size, Qt::Uninitialized);
        char* p = out.data();
        forEachCell(cells, [&p](const Text& text) { p = ExchangeFormat::writeItem(p, text); });
        return out;
    }
} // namespace

namespace ExchangeFormat
{
    void SeparatorScanner::loadBlock()
    {
        const qsizetype left = m_size - m_scanned;
        const char* p = m_begin + m_scanned;
        // The last block is read from a copy padded with zero bytes, which are neither hyphens nor high.
        alignas(16) char padded[blockBytes];
        if (left < blockBytes) {
            std::memset(padded, 0, sizeof padded);
            std::memcpy(padded, p, size_t(left));
            p = padded;
        }
        quint64 high = 0;
        quint64 hyphens = 0;
#if defined(__SSE2__)
        const __m128i hyphen = _mm_set1_epi8('-');
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            high |= quint64(quint16(_mm_movemask_epi8(v))) << (16 * k);
            hyphens |= quint64(quint16(_mm_movemask_epi8(_mm_cmpeq_epi8(v, hyphen)))) << (16 * k);
        }
#else
        for (int k = 0; k < blockBytes; ++k) {
            high |= quint64(static_cast<unsigned char>(p[k]) >= 128) << k;
            hyphens |= quint64(p[k] == '-') << k;
        }
#endif
        // High bytes take the next byte into their character; hyphens that start a character take the
        // next one into a separator when it is a starting hyphen too.
        const quint64 trails = takenBytes(high, m_trailCarry);
        const quint64 starting = hyphens & ~trails;
        m_bits = takenBytes(starting, m_pairCarry) & starting;
        m_scanned += blockBytes;
    }

    Text build(const QVector<Row>& rows)
    {
        return assemble(rows);
    }

    QList<QByteArrayView> splitViews(QByteArrayView text)
    {
        QList<QByteArrayView> items;
        if (text.isEmpty())
            return items;
        const char* const begin = text.data();
        const void* zero = std::memchr(begin, 0, static_cast<size_t>(text.size()));
        const char* const end = zero ? static_cast<const char*>(zero) : begin + text.size();

        SeparatorScanner separators(begin, end);
        const char* itemStart = begin;
        while (const char* separator = separators.next()) {
            items.append(QByteArrayView(itemStart, separator - itemStart));
            itemStart = separator + separatorSize;
        }
        if (itemStart < end)
            items.append(QByteArrayView(itemStart, end - itemStart));
        return items;
    }

    QList<Text> split(const Text& text)
    {
        const QList<QByteArrayView> views = splitViews(text);
        QList<Text> items;
        items.reserve(views.size());
        for (const QByteArrayView view : views)
            items.append(view.toByteArray());
        return items;
    }
} // namespace ExchangeFormat
