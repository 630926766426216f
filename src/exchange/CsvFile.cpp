// SPDX-License-Identifier: GPL-3.0-or-later

#include "exchange/CsvFile.h"

#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "core/AtomicFile.h"
#include "core/Gbk.h"
#include "core/WipedBytes.h"
#include "exchange/ExchangeFile.h"
#include "store/PersonalStore.h"

#include <algorithm>
#include <utility>

namespace
{
    // Lines of the question before the rest is summed up, and the characters of a title shown.
    constexpr int MaxQuestionColumns = 12;
    // Counted in QString units: a 50-unit title shows its first 40 followed by "…".
    constexpr int MaxTitleLength = 40;
    // The size the file's text is cut into for the table to take up piece by piece.
    constexpr qsizetype PieceBytes = qsizetype(1) << 20;

    // Callers that do not want the message pass a null pointer.
    void setError(QString* error, const QString& message)
    {
        if (error) {
            *error = message;
        }
    }

    // A cell of the file as the table's GBK bytes.
    Text cellText(const QByteArray& cell, bool isGb18030)
    {
        // Through Gbk: a static Qt (the Windows build) has no GB18030 converter of its own.
        return isGb18030 ? cell : Gbk::encode(QString::fromUtf8(cell));
    }

    // A spreadsheet's line of commas alone is no account.
    bool fillsAField(const QList<QByteArray>& record, const CsvFormat::Columns& columns)
    {
        // columns.source holds, for each field, the file's column index or -1; record.value()
        // gives an empty array past the record's end. For example, source {0, -1, 3} and the
        // record "a,," give true, because column 0 holds "a".
        return std::any_of(columns.source.cbegin(), columns.source.cend(),
            [&record](int column) { return column >= 0 && !record.value(column).isEmpty(); });
    }

    QString cellString(const QByteArray& cell, bool isGb18030)
    {
        // Header titles are decoded with the same encoding the cells will use; CsvFormat::prepare
        // sets isGb18030.
        return isGb18030 ? Gbk::decode(cell) : QString::fromUtf8(cell);
    }
} // namespace

bool CsvFile::isCsvPath(const QString& path)
{
    // Only the ending of the name decides, ignoring case: "x.CSV" counts, and the contents are not
    // looked at.
    return path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
}

QStringList CsvFile::fieldTitles()
{
    QStringList titles;
    // The titles follow field order, which mapHeader matches against and exportTable writes as its
    // header.
    for (int f = 0; f < CsvFormat::fieldCount; ++f) {
        titles.append(Gbk::decode(PersonalStore::fieldName(f)));
    }
    return titles;
}

void CsvFile::Import::clear()
{
    // The pieces hold the file's plain text, including passwords, so each is overwritten before
    // the list is dropped.
    for (QByteArray& piece : pieces) {
        WipedBytes::wipe(piece);
    }
    pieces.clear();
    header.clear();
    columns = CsvFormat::Columns();
    rowCount = 0;
    isGb18030 = false;
}

bool CsvFile::read(const QString& path, Import& import, QString* error)
{
    import.clear();
    QByteArray text;
    // Every failure wipes the text and empties import, so no pieces, header or mapping are left
    // from a half-read file.
    const auto fail = [&](const QString& problem) {
        WipedBytes::wipe(text);
        import.clear();
        setError(error, problem);
        return false;
    };
    QString readError;
    if (!ExchangeFile::readImportFile(path, text, &readError)) {
        return fail(readError);
    }
    CsvFormat::prepare(text, &import.isGb18030);
    // A non-zero result is the line reported.
    if (const int line = CsvFormat::lineOfZeroByte(text)) {
        return fail(QStringLiteral("导入失败：第 %1 行含有空字符").arg(line));
    }
    // A first pass checks, counts and cuts the text into pieces; appendTo makes the rows from them.
    bool haveHeader = false;
    qsizetype recordEnd = 0;
    qsizetype cut = 0;
    const auto visit = [&](const QList<QByteArray>& record) {
        // Cuts fall only at recordEnd, a record boundary that parse reports, so no record is
        // split. A piece grows until it holds at least PieceBytes (1048576 bytes), and the next
        // piece then starts at that point.
        if (recordEnd - cut >= PieceBytes) {
            import.pieces.append(QByteArrayView(text).sliced(cut, recordEnd - cut).toByteArray());
            cut = recordEnd;
        }
        // The first record is the header: it is not counted, and mapHeader matches its titles
        // against fieldTitles().
        if (!haveHeader) {
            for (const QByteArray& title : record) {
                import.header.append(cellString(title, import.isGb18030));
            }
            import.columns = CsvFormat::mapHeader(import.header, fieldTitles());
            haveHeader = true;
            return;
        }
        import.rowCount += fillsAField(record, import.columns);
    };
    int badLine = 0;
    // parse returns false on an unclosed quote, and badLine then holds that quote's line.
    const bool parsed = CsvFormat::parse(QByteArrayView(text), visit, &badLine, &recordEnd);
    if (!parsed) {
        return fail(QStringLiteral("导入失败：第 %1 行的引号没有闭合").arg(badLine));
    }
    // A file that holds no record at all ends here.
    if (!haveHeader) {
        return fail(QStringLiteral("导入失败：CSV 文件没有标题行"));
    }
    // fillsAny false means no column of the header maps to any field.
    if (!import.columns.fillsAny()) {
        return fail(
            QStringLiteral("导入失败：CSV 文件的标题行中没有可以导入的列（例如 name、username、password、url）"));
    }
    import.pieces.append(QByteArrayView(text).sliced(cut).toByteArray());
    // By now every byte is copied into the pieces, so the whole text is overwritten.
    WipedBytes::wipe(text);
    return true;
}

QString CsvFile::columnsQuestion(const Import& import)
{
    const QStringList titles = fieldTitles();
    QStringList lines { QStringLiteral("不认识这个 CSV 文件的标题行，各列将这样导入：") };
    // Lists at most MaxQuestionColumns (12) columns; a larger header gets one line that counts the
    // rest.
    const int shown = std::min<int>(static_cast<int>(import.header.size()), MaxQuestionColumns);
    for (int i = 0; i < shown; ++i) {
        QString target = QStringLiteral("（不导入）");
        for (int f = 0; f < CsvFormat::fieldCount; ++f) {
            // The loop keeps the last field whose source is column i; a column that feeds no field
            // shows as not imported.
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
    QString summary = QStringLiteral("已导入 %1 行").arg(import.rowCount);
    QStringList leftOut;
    // Lists the columns no field reads from; an untitled one is named by its 1-based position, so
    // a blank third column appears as "第 3 列".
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

void CsvFile::appendTo(Import& import, RecordTableModel& table)
{
    table.flushDeferred();
    // rowCount, the records read() found to fill a field, sizes the reservation.
    table.reserveRows(static_cast<int>(import.rowCount));
    bool header = true;
    Fields fields;
    const auto visit = [&](const QList<QByteArray>& record) {
        // Each piece is parsed separately, but header is true only for the first record of the
        // first piece, the file's title line.
        if (std::exchange(header, false)) {
            return;
        }
        bool empty = true;
        for (size_t f = 0; f < fields.size(); ++f) {
            const int column = import.columns.source[f];
            // A field with no column, or whose cell lies past a short record's end, gets empty
            // Text.
            fields[f] = column >= 0 ? cellText(record.value(column), import.isGb18030) : Text();
            empty = empty && fields[f].isEmpty();
        }
        // A record whose fields are all empty is skipped, as fillsAField skipped it when rows were
        // counted.
        if (!empty) {
            RecordBook::appendRecord(table, fields);
        }
        // fields is reused for the next record; each field is overwritten when this copy is its
        // only holder, and is otherwise only let go.
        for (Text& field : fields) {
            WipedBytes::wipe(field);
        }
    };
    // The pieces parse as the whole text did (read() found it whole); each goes once its rows are in.
    for (QByteArray& piece : import.pieces) {
        int badLine = 0;
        // The result and badLine are ignored because read() already parsed the whole text without
        // error.
        CsvFormat::parse(QByteArrayView(piece), visit, &badLine);
        WipedBytes::wipe(piece);
    }
    import.pieces.clear();
    table.flushDeferred();
}

bool CsvFile::findLostCell(const RecordTableModel& table, int* row, int* column)
{
    // Rows start at 1; table columns 2 to fieldCount+1 are cells[c-1], so column 2 is cells[1].
    for (int r = 1; r <= table.recordRowCount(); ++r) {
        const RecordTableModel::RowViews cells = table.rowViews(r);
        for (int c = 2; c < 2 + CsvFormat::fieldCount; ++c) {
            bool whole = true;
            // The first cell whose bytes do not all decode, scanning row by row, is reported as
            // row and column.
            Gbk::decode(cells[size_t(c - 1)].toByteArray(), &whole);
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
    // The header row gives the field titles in field order.
    CsvFormat::appendRecord(text, fieldTitles());
    QStringList fields;
    for (int r = 1; r <= table.recordRowCount(); ++r) {
        const RecordTableModel::RowViews cells = table.rowViews(r);
        fields.clear();
        for (int c = 2; c < 2 + CsvFormat::fieldCount; ++c) {
            // Each cell's GBK bytes are decoded to QString before appendRecord writes the row.
            fields.append(Gbk::decode(cells[size_t(c - 1)].toByteArray()));
        }
        CsvFormat::appendRecord(text, fields);
    }
    // Every password is in the clear: the file is the owner's alone.
    AtomicFile file(path);
    // Open, write and commit run in order and stop at the first failure, whose errorString is
    // passed back.
    if (file.open() && file.write(text.constData(), text.size()) && file.commit()) {
        return true;
    }
    setError(error, file.errorString());
    return false;
}
