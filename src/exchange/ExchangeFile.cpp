#include "exchange/ExchangeFile.h"

#include "book/RecordBook.h"
#include "exchange/ExchangeFormat.h"
#include "files/AtomicFile.h"
#include "ui/RecordTableModel.h"

#include <QFile>

#include <climits>
#include <cstring>

namespace
{
    // Bytes of the exchange file read and split at a time on import; the buffer is reused throughout.
    constexpr qsizetype kSliceBytes = qsizetype(256) << 10;
    // Bytes of rows built and written at a time on export, in one buffer reused for every block.
    constexpr qsizetype kExportBlockBytes = qsizetype(64) << 10;
    // Bytes an item of the export may be copied in, reading and writing past its end.
    constexpr qsizetype kCopyStep = 32;
    // Room added to the row count estimated from the first slice: reserved room that is never
    // filled is never touched, so costs no memory, while a low estimate would move every row.
    constexpr qsizetype kEstimateMarginDivisor = 16;

    // Writes a cell and its separator at `out`, which has kCopyStep bytes to spare. A row's cells lie
    // back to back in one buffer ending in a zero byte, `rowEnd` past it: a short cell far enough from
    // the end is copied in one fixed-size step that may read into the next cells, with no branching
    // on its length.
    char* writeCell(char* out, QByteArrayView cell, const char* rowEnd)
    {
        if (cell.size() <= kCopyStep && rowEnd - cell.data() >= kCopyStep) {
            std::memcpy(out, cell.data(), kCopyStep);
            out[cell.size()] = '-';
            out[cell.size() + 1] = '-';
            return out + cell.size() + 2;
        }
        return ExchangeFormat::writeItem(out, cell);
    }
} // namespace

bool ExchangeFile::exportTable(const QString& path, const RecordTableModel& table, QString* error)
{
    // Rows are written a block at a time straight from the cells in place: the whole text is never
    // held. The file is still replaced only once every block is written.
    AtomicFile file(path);
    bool ok = file.open();
    const int rows = table.recordRowCount();
    Text block(kExportBlockBytes + kCopyStep, Qt::Uninitialized);
    char* const start = block.data();
    char* p = start;
    const auto flush = [&] {
        ok = ok && file.write(start, p - start);
        p = start;
    };
    table.forEachRow(1, rows, [&](int, const RecordTableModel::RowViews& cells) {
        if (!ok) {
            return;
        }
        // Item i is column i + 2, the cell at index i + 1.
        const auto itemCell = [&cells](int item) { return cells[static_cast<size_t>(item) + 1]; };
        qsizetype bytes = 0;
        for (int item = 0; item < ExchangeFormat::itemsPerRow; ++item) {
            bytes += itemCell(item).size() + 2;
        }
        if (bytes > kExportBlockBytes - (p - start)) {
            flush();
        }
        if (bytes > kExportBlockBytes) {
            // A row larger than the block goes out item by item.
            for (int item = 0; ok && item < ExchangeFormat::itemsPerRow; ++item) {
                const QByteArrayView cell = itemCell(item);
                ok = file.write(cell.data(), cell.size()) && file.write("--", 2);
            }
            return;
        }
        const QByteArrayView last = cells.back();
        const char* const rowEnd = last.data() + last.size() + 1;
        for (int item = 0; item < ExchangeFormat::itemsPerRow; ++item) {
            p = writeCell(p, itemCell(item), rowEnd);
        }
    });
    flush();
    if (!ok || !file.commit()) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

bool ExchangeFile::importInto(
    const QString& path, RecordTableModel& table, QList<Text>& hiddenPasswords, bool hiding, QString* error)
{
    QFile file(path);
    // Unbuffered: every read is large and goes straight into the slice buffer.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    // The file is read a slice at a time into one buffer, and its rows are appended as the scan finds
    // them, so that neither its whole text nor a list of its items is ever held. A scan that starts at
    // an item's first byte goes on exactly as the scan of the whole text would: a slice's unfinished
    // row moves to the front of the buffer and is scanned again with the next slice.
    table.flushDeferred();
    const qsizetype rowsBefore = table.recordRowCount();
    const qsizetype hiddenBefore = hiddenPasswords.size();
    QList<Text> replacedHidden;
    if (hiding && rowsBefore == 0) {
        replacedHidden = hiddenPasswords;
    }
    RecordBook::prepareHiddenListForAppend(table, hiddenPasswords, hiding);
    QList<Text>* const hidden = hiding ? &hiddenPasswords : nullptr;

    const qint64 fileSize = file.size();
    bool sized = false;
    Text buffer;
    qsizetype kept = 0; // bytes of an unfinished row at the front of the buffer
    std::array<QByteArrayView, RecordBook::FieldCount> fields;
    while (true) {
        buffer.resize(kept + kSliceBytes);
        const qint64 got = file.read(buffer.data() + kept, kSliceBytes);
        if (got < 0 || file.error() != QFileDevice::NoError) {
            // Nothing changes on a failed read: the new rows are still unknown to the views.
            table.discardDeferredRows();
            if (hiding && rowsBefore == 0) {
                hiddenPasswords = replacedHidden;
            } else {
                hiddenPasswords.resize(hiddenBefore);
            }
            if (error) {
                *error = file.errorString();
            }
            return false;
        }
        // Only the bytes before the first zero byte count.
        const char* const begin = buffer.constData();
        const void* zero = std::memchr(begin + kept, 0, size_t(got));
        const char* const end = zero ? static_cast<const char*>(zero) : begin + kept + got;
        const bool atEnd = got == 0 || zero || file.atEnd();

        if (!sized) {
            // The first rows tell how many the file holds, near enough to make room once.
            qsizetype separators = 0;
            ExchangeFormat::SeparatorScanner count(begin, end);
            while (count.next()) {
                ++separators;
            }
            const qsizetype rows = ExchangeFormat::wholeRows(separators + 1);
            if (rows > 0 || atEnd) {
                qsizetype estimate = rows;
                if (!atEnd) {
                    estimate = static_cast<qsizetype>(qMin<qint64>(
                        qint64(rows) * fileSize / (end - begin) * (kEstimateMarginDivisor + 1) / kEstimateMarginDivisor,
                        INT_MAX / 2));
                }
                table.reserveRows(static_cast<int>(estimate));
                if (hidden) {
                    hiddenPasswords.reserve(hiddenPasswords.size() + estimate);
                }
                sized = true;
            }
        }

        ExchangeFormat::SeparatorScanner separators(begin, end);
        const char* rowStart = begin;
        const char* itemStart = begin;
        int item = 0;
        while (const char* separator = separators.next()) {
            fields[static_cast<size_t>(item)] = QByteArrayView(itemStart, separator - itemStart);
            itemStart = separator + 2;
            if (++item == RecordBook::FieldCount) {
                RecordBook::appendRecordViews(table, fields, hidden);
                item = 0;
                rowStart = itemStart;
            }
        }
        if (atEnd) {
            // The text after the last separator is an item when not empty, and may finish a row.
            if (item == RecordBook::FieldCount - 1 && itemStart < end) {
                fields[static_cast<size_t>(item)] = QByteArrayView(itemStart, end - itemStart);
                RecordBook::appendRecordViews(table, fields, hidden);
            }
            break;
        }
        kept = end - rowStart;
        std::memmove(buffer.data(), rowStart, size_t(kept));
    }
    table.flushDeferred();
    return true;
}
