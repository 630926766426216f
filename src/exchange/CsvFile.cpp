// SPDX-License-Identifier: GPL-3.0-or-later

#include "exchange/CsvFile.h"

#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "core/AtomicFile.h"
#include "core/Gbk.h"
#include "exchange/ExchangeFile.h"
#include "store/PersonalStore.h"

#include <algorithm>

namespace
{
    // Lines of the question before the rest is summed up, and the characters of a title shown.
    constexpr int MaxQuestionColumns = 12;
    constexpr int MaxTitleLength = 40;

    void setError(QString* error, const QString& message)
    {
        if (error) {
            *error = message;
        }
    }

    // Decodes GBK cells with one converter for a whole table, not one per cell.
    class CellDecoder
    {
    public:
        // The cell as text; `whole` is false when its bytes are not valid GB18030.
        QString decode(QByteArrayView cell, bool* whole = nullptr)
        {
            // Through Gbk: a static Qt (the Windows build) has no GB18030 converter of its own.
            return Gbk::decode(cell.toByteArray(), whole);
        }
    };
} // namespace

bool CsvFile::isCsvPath(const QString& path)
{
    return path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
}

QStringList CsvFile::fieldTitles()
{
    QStringList titles;
    for (int f = 0; f < CsvFormat::fieldCount; ++f) {
        titles.append(Gbk::decode(PersonalStore::fieldName(f)));
    }
    return titles;
}

bool CsvFile::read(const QString& path, Import& import, QString* error)
{
    QByteArray bytes;
    if (!ExchangeFile::readImportFile(path, bytes, error)) {
        return false;
    }
    const QString text = CsvFormat::decode(bytes);
    bytes.clear();

    import = Import();
    bool haveHeader = false;
    const auto visit = [&](const QStringList& record) {
        if (!haveHeader) {
            import.header = record;
            import.columns = CsvFormat::mapHeader(record, fieldTitles());
            haveHeader = true;
            return;
        }
        Fields fields;
        bool empty = true;
        for (size_t f = 0; f < fields.size(); ++f) {
            const QString cell = record.value(import.columns.source[f]);
            fields[f] = Gbk::encode(cell); // a static Qt (the Windows build) has no GB18030 converter
            empty = empty && cell.isEmpty();
        }
        // A spreadsheet's line of commas alone is no account.
        if (!empty) {
            import.rows.append(fields);
        }
    };
    int badLine = 0;
    if (!CsvFormat::parse(text, visit, &badLine)) {
        setError(error, QStringLiteral("导入失败：第 %1 行的引号没有闭合").arg(badLine));
        return false;
    }
    if (!haveHeader) {
        setError(error, QStringLiteral("导入失败：CSV 文件没有标题行"));
        return false;
    }
    if (!import.columns.fillsAny()) {
        setError(error,
            QStringLiteral("导入失败：CSV 文件的标题行中没有可以导入的列（例如 name、username、password、url）"));
        return false;
    }
    return true;
}

QString CsvFile::columnsQuestion(const Import& import)
{
    const QStringList titles = fieldTitles();
    QStringList lines { QStringLiteral("不认识这个 CSV 文件的标题行，各列将这样导入：") };
    const int shown = std::min<int>(static_cast<int>(import.header.size()), MaxQuestionColumns);
    for (int i = 0; i < shown; ++i) {
        QString target = QStringLiteral("（不导入）");
        for (int f = 0; f < CsvFormat::fieldCount; ++f) {
            if (import.columns.source[size_t(f)] == i) {
                target = titles[f];
            }
        }
        QString title = import.header[i].trimmed();
        if (title.size() > MaxTitleLength) {
            title = title.left(MaxTitleLength) + QStringLiteral("…");
        }
        lines.append(QStringLiteral("“%1” → %2").arg(title, target));
    }
    if (import.header.size() > shown) {
        lines.append(QStringLiteral("另有 %1 列不导入").arg(import.header.size() - shown));
    }
    lines.append(QStringLiteral("是否导入？"));
    return lines.join(QLatin1Char('\n'));
}

QString CsvFile::importSummary(const Import& import)
{
    QString summary = QStringLiteral("已导入 %1 行").arg(import.rows.size());
    QStringList leftOut;
    for (int i = 0; i < import.header.size(); ++i) {
        const auto& source = import.columns.source;
        if (std::find(source.begin(), source.end(), i) != source.end()) {
            continue;
        }
        QString title = import.header[i].trimmed();
        if (title.size() > MaxTitleLength) {
            title = title.left(MaxTitleLength) + QStringLiteral("…");
        }
        leftOut.append(title.isEmpty() ? QStringLiteral("第 %1 列").arg(i + 1) : QStringLiteral("“%1”").arg(title));
    }
    if (!leftOut.isEmpty()) {
        // A long list names the first columns and counts the rest.
        const qsizetype shown = std::min<qsizetype>(leftOut.size(), MaxQuestionColumns);
        summary += QStringLiteral("\n以下列没有导入：") + leftOut.mid(0, shown).join(QStringLiteral("、"));
        if (leftOut.size() > shown) {
            summary += QStringLiteral(" 等 %1 列").arg(leftOut.size());
        }
    }
    return summary;
}

void CsvFile::appendTo(const Import& import, RecordTableModel& table)
{
    table.flushDeferred();
    table.reserveRows(static_cast<int>(import.rows.size()));
    for (const Fields& fields : import.rows) {
        RecordBook::appendRecord(table, fields);
    }
    table.flushDeferred();
}

bool CsvFile::findLostCell(const RecordTableModel& table, int* row, int* column)
{
    CellDecoder decoder;
    for (int r = 1; r <= table.recordRowCount(); ++r) {
        const RecordTableModel::RowViews cells = table.rowViews(r);
        for (int c = 2; c < 2 + CsvFormat::fieldCount; ++c) {
            bool whole = true;
            decoder.decode(cells[size_t(c - 1)], &whole);
            if (!whole) {
                *row = r;
                *column = c;
                return true;
            }
        }
    }
    return false;
}

bool CsvFile::exportTable(const QString& path, const RecordTableModel& table, QString* error)
{
    // A spreadsheet on a Chinese Windows reads a UTF-8 file without the mark as GBK.
    QByteArray text("\xEF\xBB\xBF");
    CsvFormat::appendRecord(text, fieldTitles());
    CellDecoder decoder;
    QStringList fields;
    for (int r = 1; r <= table.recordRowCount(); ++r) {
        const RecordTableModel::RowViews cells = table.rowViews(r);
        fields.clear();
        for (int c = 2; c < 2 + CsvFormat::fieldCount; ++c) {
            fields.append(decoder.decode(cells[size_t(c - 1)]));
        }
        CsvFormat::appendRecord(text, fields);
    }
    // Every password is in the clear: the file is the owner's alone.
    AtomicFile file(path);
    if (file.open() && file.write(text.constData(), text.size()) && file.commit()) {
        return true;
    }
    setError(error, file.errorString());
    return false;
}
