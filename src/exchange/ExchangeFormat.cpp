#include "exchange/ExchangeFormat.h"

#include <QtEndian>

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
    constexpr char separator[] = "--";
    constexpr qsizetype separatorSize = 2;

    template <typename Visit> void forEachCell(const QList<Text>& cells, Visit visit)
    {
        for (const Text& text : cells)
            visit(text);
    }

    template <typename Visit> void forEachCell(const QVector<ExchangeFormat::Row>& rows, Visit visit)
    {
        for (const ExchangeFormat::Row& row : rows) {
            for (const Text& text : row)
                visit(text);
        }
    }

    // The first byte in [p, end) that the scan must look at: a hyphen or a byte of 128 or more.
    // Everything before it is plain single-byte text that can hold no separator.
    const char* nextSpecial(const char* p, const char* end)
    {
#if defined(__SSE2__)
        const __m128i hyphens = _mm_set1_epi8('-');
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // movemask takes each byte's top bit: high bytes directly, hyphens through the compare.
            const int mask = _mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, hyphens)));
            if (mask != 0)
                return p + std::countr_zero(static_cast<unsigned>(mask));
            p += 16;
        }
#endif
        constexpr quint64 ones = 0x0101010101010101ULL;
        constexpr quint64 highs = 0x8080808080808080ULL;
        constexpr quint64 hyphens8 = ones * '-';
        while (end - p >= 8) {
            const quint64 w = qFromLittleEndian<quint64>(p);
            const quint64 x = w ^ hyphens8;
            // Zero-byte test on x finds hyphens; its lowest flag is exact, and so is the lowest overall.
            const quint64 flags = (((x - ones) & ~x) | w) & highs;
            if (flags != 0)
                return p + (std::countr_zero(flags) >> 3);
            p += 8;
        }
        while (p < end && *p != '-' && static_cast<unsigned char>(*p) < 128)
            ++p;
        return p;
    }

    // Every cell followed by the separator, written into one buffer of the exact size.
    template <typename Cells> Text assemble(const Cells& cells)
    {
        qsizetype size = 0;
        forEachCell(cells, [&size](const Text& text) { size += text.size() + separatorSize; });
        Text out(size, Qt::Uninitialized);
        char* p = out.data();
        forEachCell(cells, [&p](const Text& text) {
            std::memcpy(p, text.constData(), size_t(text.size()));
            p += text.size();
            std::memcpy(p, separator, separatorSize);
            p += separatorSize;
        });
        return out;
    }
} // namespace

namespace ExchangeFormat
{
    Text build(int rows, const CellReader& cell)
    {
        // Hold the cells (shared, no byte copies) to size the text once.
        QList<Text> cells;
        cells.reserve(qsizetype(qMax(rows, 0)) * itemsPerRow);
        for (int row = 0; row < rows; ++row) {
            for (int item = 0; item < itemsPerRow; ++item)
                cells.append(cell(row, item));
        }
        return assemble(cells);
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

        const char* itemStart = begin;
        const char* p = begin;
        while (end - p >= 2) {
            p = nextSpecial(p, end);
            if (end - p < 2)
                break;
            if (static_cast<unsigned char>(*p) >= 128) {
                // A double-byte character: its second byte is never the start of a separator.
                p += 2;
            } else if (p[1] == '-') {
                items.append(QByteArrayView(itemStart, p - itemStart));
                p += separatorSize;
                itemStart = p;
            } else {
                ++p;
            }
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
