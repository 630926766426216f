// SPDX-License-Identifier: GPL-3.0-or-later

#include "exchange/ExchangeFile.h"

#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "core/AtomicFile.h"
#include "core/Platform.h"
#include "core/WipedBytes.h"
#include "exchange/ExchangeFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>

namespace
{
    // Calls visit(row, column, cell) for columns 2 to 9 of every row, in order.
    template <typename Visit> void forEachExportedCell(const RecordTableModel& table, Visit&& visit)
    {
        for (int r = 1; r <= table.recordRowCount(); ++r) {
            const RecordTableModel::RowViews cells = table.rowViews(r);
            for (int c = 2; c < 2 + ExchangeFormat::itemsPerRow; ++c) {
                visit(r, c, cells[size_t(c - 1)]);
            }
        }
    }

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
        // Exactly this much: resize() would round up, and wiping the text would then touch the rest.
        bytes = QByteArray(file.size() + 1, Qt::Uninitialized);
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

bool ExchangeFile::readImportFile(const QString& path, QByteArray& bytes, QString* error)
{
    // A link the user chose is followed; what it names must be a regular file, which never blocks a read.
    QFile file;
    const Platform::OpenResult opened = Platform::openRegularFile(QFileInfo(path).canonicalFilePath(), file);
    if (opened != Platform::OpenResult::Opened) {
        setError(error,
            opened == Platform::OpenResult::NotRegular ? QStringLiteral("导入失败：不是普通文件")
                                                       : QStringLiteral("导入失败：无法读取该文件"));
        return false;
    }
    return readLimited(file, bytes, error);
}

bool ExchangeFile::findLostCell(const RecordTableModel& table, int* row, int* column)
{
    *row = 0;
    forEachExportedCell(table, [&](int r, int c, QByteArrayView cell) {
        if (*row == 0 && !ExchangeFormat::survivesRoundTrip(cell)) {
            *row = r;
            *column = c;
        }
    });
    return *row != 0;
}

bool ExchangeFile::exportTable(const QString& path, const RecordTableModel& table, QString* error)
{
    // Sized first, then filled: one allocation and no growth.
    qsizetype size = 0;
    forEachExportedCell(table, [&size](int, int, QByteArrayView cell) { size += cell.size() + 2; });
    Text text(size, Qt::Uninitialized);
    char* p = text.data();
    forEachExportedCell(table, [&p](int, int, QByteArrayView cell) {
        p = std::copy_n(cell.data(), cell.size(), p);
        *p++ = '-';
        *p++ = '-';
    });
    // Every password is in the clear: the file is the owner's alone.
    AtomicFile file(path);
    if (file.open() && file.write(text.constData(), text.size()) && file.commit()) {
        return true;
    }
    setError(error, file.errorString());
    return false;
}

bool ExchangeFile::importInto(const QString& path, RecordTableModel& table, QString* error)
{
    QByteArray bytes;
    if (!readImportFile(path, bytes, error)) {
        return false;
    }
    // The first zero byte ends a GBK file's text, as it always did; one in a file with a byte order mark
    // is a character of its text, which would be cut there.
    const bool marked
        = ExchangeFormat::decodeMarkedText(QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), 3)))
              .has_value();
    Text text = ExchangeFormat::toGbkText(bytes);
    // Every password of the file is in these bytes: wiped when done (a GBK file's are the text's own).
    WipedBytes::wipe(bytes);
    const auto wipeText = qScopeGuard([&text] { WipedBytes::wipe(text); });
    if (marked && text.contains('\0')) {
        setError(error,
            QStringLiteral("导入失败：第 %1 行含有空字符")
                .arg(1 + QByteArrayView(text).first(text.indexOf('\0')).count('\n')));
        return false;
    }
    // An empty file is an empty table's export; text without a separator is no exchange file.
    if (!text.isEmpty() && text.front() != '\0' && !ExchangeFormat::holdsSeparator(text)) {
        setError(error, QStringLiteral("导入失败：文件中没有找到分隔符“--”"));
        return false;
    }

    table.flushDeferred();
    std::array<QByteArrayView, ExchangeFormat::itemsPerRow> fields;
    size_t item = 0;
    ExchangeFormat::forEachItem(text, [&](QByteArrayView view) {
        fields[item] = view;
        if (++item == fields.size()) {
            RecordBook::appendRecordViews(table, fields);
            item = 0;
        }
    });
    table.flushDeferred();
    return true;
}
