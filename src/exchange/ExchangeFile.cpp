#include "exchange/ExchangeFile.h"

#include "book/RecordBook.h"
#include "exchange/ExchangeFormat.h"
#include "files/AtomicFile.h"
#include "ui/RecordTableModel.h"

#include <QFile>

namespace
{
    constexpr int kFirstColumn = 2;
    constexpr int kLastColumn = kFirstColumn + ExchangeFormat::itemsPerRow - 1;

    void setError(QString* error, const QString& message)
    {
        if (error) {
            *error = message;
        }
    }

    QString tooLarge(qint64 size)
    {
        constexpr qint64 mib = qint64(1) << 20;
        return QStringLiteral("导入失败：文件太大（%1 MB，最大 %2 MB）")
            .arg((size + mib - 1) / mib)
            .arg(ExchangeFile::MaxImportBytes / mib);
    }

    // The whole file, or false when it cannot be read or holds more than the limit. A device that
    // never ends, or a file that grows while read, stops at one byte past the limit.
    bool readLimited(QFile& file, QByteArray& bytes, QString* error)
    {
        if (file.size() > ExchangeFile::MaxImportBytes) {
            setError(error, tooLarge(file.size()));
            return false;
        }
        bytes.resize(file.size() + 1);
        qsizetype used = 0;
        while (true) {
            if (used == bytes.size()) {
                if (used > ExchangeFile::MaxImportBytes) {
                    setError(error, tooLarge(used));
                    return false;
                }
                bytes.resize(qMin(2 * used, ExchangeFile::MaxImportBytes + 1));
            }
            const qint64 got = file.read(bytes.data() + used, bytes.size() - used);
            if (got < 0) {
                setError(error, QStringLiteral("导入失败：无法读取该文件"));
                return false;
            }
            if (got == 0) {
                bytes.resize(used);
                return true;
            }
            used += got;
        }
    }
} // namespace

bool ExchangeFile::findLostCell(const RecordTableModel& table, int* row, int* column)
{
    for (int r = 1; r <= table.recordRowCount(); ++r) {
        const RecordTableModel::RowViews cells = table.rowViews(r);
        for (int c = kFirstColumn; c <= kLastColumn; ++c) {
            if (!ExchangeFormat::survivesRoundTrip(cells[size_t(c - 1)])) {
                *row = r;
                *column = c;
                return true;
            }
        }
    }
    return false;
}

bool ExchangeFile::exportTable(const QString& path, const RecordTableModel& table, QString* error)
{
    Text text;
    for (int r = 1; r <= table.recordRowCount(); ++r) {
        const RecordTableModel::RowViews cells = table.rowViews(r);
        for (int c = kFirstColumn; c <= kLastColumn; ++c) {
            text.append(cells[size_t(c - 1)]).append("--", 2);
        }
    }
    // Every password is in the clear: the file is the owner's alone.
    AtomicFile file(path);
    if (file.open(true) && file.write(text.constData(), text.size()) && file.commit()) {
        return true;
    }
    setError(error, file.errorString());
    return false;
}

bool ExchangeFile::importInto(
    const QString& path, RecordTableModel& table, QList<Text>& hiddenPasswords, bool hiding, QString* error)
{
    QFile file(path);
    QByteArray bytes;
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("导入失败：无法读取该文件"));
        return false;
    }
    if (!readLimited(file, bytes, error)) {
        return false;
    }
    const Text text = ExchangeFormat::toGbkText(bytes);
    bytes.clear(); // a decoded file's bytes are done with

    table.flushDeferred();
    RecordBook::prepareHiddenListForAppend(table, hiddenPasswords, hiding);
    QList<Text>* const hidden = hiding ? &hiddenPasswords : nullptr;
    std::array<QByteArrayView, ExchangeFormat::itemsPerRow> fields;
    size_t item = 0;
    ExchangeFormat::forEachItem(text, [&](QByteArrayView view) {
        fields[item] = view;
        if (++item == fields.size()) {
            RecordBook::appendRecordViews(table, fields, hidden);
            item = 0;
        }
    });
    table.flushDeferred();
    return true;
}
