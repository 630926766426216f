// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Text.h"
#include "exchange/CsvFormat.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

class RecordTableModel;

// Import from and export to CSV files, on the table model. Cells become GBK (GB18030) text as the
// rest of the table; the file is UTF-8.
class CsvFile
{
public:
    using Fields = std::array<Text, CsvFormat::fieldCount>;

    // A file read, checked and mapped, not yet in the table. Its text waits, cut at record ends into pieces
    // of about a mebibyte, to be parsed again into the table's rows; appendTo() wipes and frees each piece
    // once its rows are in, so an import holds about the file or its rows at a time, not both. The text
    // holds passwords in the clear: it is wiped when the import goes, whether or not it reached the table.
    struct Import {
        QStringList header;
        CsvFormat::Columns columns;
        qsizetype rowCount = 0; // the records after the title row that fill something
        QList<QByteArray> pieces; // the text as CsvFormat::prepare left it
        bool isGb18030 = false;

        Import() = default;
        Import(const Import&) = delete;
        Import& operator=(const Import&) = delete;
        ~Import() { clear(); }
        // Wipes the text and empties the rest.
        void clear();
    };

    // A path whose name ends in ".csv" (any letter case) is a CSV file; any other is an exchange file.
    static bool isCsvPath(const QString& path);
    // The book's eight column titles, in order.
    static QStringList fieldTitles();

    // Reads, parses and maps the file. False, with the message for the user, when it cannot be read,
    // is too large, holds a zero byte, has a quote never closed, has no title row or no column that
    // fills a field.
    static bool read(const QString& path, Import& import, QString* error);
    // The question for a title row we do not know: each column and what it will fill.
    static QString columnsQuestion(const Import& import);
    // What an import brought in: "已导入 N 行", and the titles of the file's columns it left out.
    static QString importSummary(const Import& import);
    // Appends the rows after the table's rows, each record straight into its row; uses up the import's
    // text (its summary stays).
    static void appendTo(Import& import, RecordTableModel& table);

    // The first cell of columns 2 to 9 that is not valid GB18030 text, so would not come back whole
    // through UTF-8; false when every cell does.
    static bool findLostCell(const RecordTableModel& table, int* row, int* column);
    // Writes the title row and columns 2 to 9 of every row, every field quoted, UTF-8 with a byte
    // order mark, atomically and readable by the owner alone; true only once the bytes are on disk.
    static bool exportTable(const QString& path, const RecordTableModel& table, QString* error = nullptr);
};
