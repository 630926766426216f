#include "exchange/ExchangeFile.h"

#include "book/RecordBook.h"
#include "exchange/ExchangeFormat.h"
#include "ui/RecordTableModel.h"

#include <QFile>
#include <QSaveFile>

#include <climits>

namespace
{
    // Bytes of the exchange file read and split at a time on import.
    constexpr qsizetype kSliceBytes = qsizetype(1) << 20;
    // Rows built and written at a time on export.
    constexpr int kExportBlockRows = 4096;
} // namespace

bool ExchangeFile::exportTable(const QString& path, const RecordTableModel& table, QString* error)
{
    // Built and written a block of rows at a time: the whole text is never held, and the cells are lent
    // to the builder in place. QSaveFile still replaces the file only once every block is written.
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    const int rows = table.recordRowCount();
    for (int first = 0; ok && first < rows; first += kExportBlockRows) {
        const int count = qMin(kExportBlockRows, rows - first);
        const Text text = ExchangeFormat::build(count, [&table, first](int row, int item) {
            const QByteArrayView cell = table.cellView(first + row + 1, item + 2);
            return Text::fromRawData(cell.data(), cell.size());
        });
        ok = file.write(text) == text.size();
    }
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
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    // The file is read and split a slice at a time, so that neither its whole text nor the list of all
    // its items is ever held. A scan that starts at an item's first byte goes on exactly as the scan
    // of the whole text would; only a slice's last item may be cut short, so it waits for the next.
    table.flushDeferred();
    const qsizetype rowsBefore = table.recordRowCount();
    const qsizetype hiddenBefore = hiddenPasswords.size();
    QList<Text> replacedHidden;
    if (hiding && rowsBefore == 0) {
        replacedHidden = hiddenPasswords;
    }
    RecordBook::prepareHiddenListForAppend(table, hiddenPasswords, hiding);

    const qint64 fileSize = file.size();
    bool sized = false;
    bool atEnd = false;
    Text buffer;
    std::array<QByteArrayView, RecordBook::FieldCount> fields;
    while (true) {
        const Text more = file.read(kSliceBytes);
        if (file.error() != QFileDevice::NoError) {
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
        const qsizetype zero = more.indexOf('\0');
        buffer.append(zero < 0 ? QByteArrayView(more) : QByteArrayView(more).first(zero));
        atEnd = more.isEmpty() || zero >= 0 || file.atEnd();

        const QList<QByteArrayView> items = ExchangeFormat::splitViews(buffer);
        const qsizetype rows = ExchangeFormat::wholeRows(atEnd ? items.size() : qMax<qsizetype>(0, items.size() - 1));
        if (!sized && (atEnd || rows > 0)) {
            // The first rows tell how many the file holds, near enough to make room once.
            qsizetype estimate = rows;
            if (!atEnd) {
                const qsizetype used = items.at(rows * ExchangeFormat::itemsPerRow).data() - buffer.constData();
                estimate = static_cast<qsizetype>(qMin<qint64>(qint64(rows) * fileSize / used * 33 / 32, INT_MAX / 2));
            }
            table.reserveRows(static_cast<int>(estimate));
            if (hiding) {
                hiddenPasswords.reserve(hiddenPasswords.size() + estimate);
            }
            sized = true;
        }
        for (qsizetype k = 0; k < rows; ++k) {
            for (int c = 0; c < RecordBook::FieldCount; ++c) {
                fields[static_cast<size_t>(c)] = items.at(k * ExchangeFormat::itemsPerRow + c);
            }
            RecordBook::appendRecordViews(table, fields, hiding ? &hiddenPasswords : nullptr);
        }
        if (atEnd) {
            break;
        }
        if (rows > 0) {
            buffer.remove(0, items.at(rows * ExchangeFormat::itemsPerRow).data() - buffer.constData());
        }
    }
    table.flushDeferred();
    return true;
}
