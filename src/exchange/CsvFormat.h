// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <functional>

// Comma-separated values as browsers and password managers write them (RFC 4180): fields split by
// commas, records by CR LF or LF; a field in double quotes may hold commas, line breaks and doubled
// quotes. Pure functions, no file access.
namespace CsvFormat
{
    constexpr int fieldCount = 8;

    // The file's text: UTF-8 with or without a byte order mark, UTF-16 with one; a file that is not
    // valid UTF-8 (a spreadsheet saved on a Chinese Windows) is read as GB18030, so nothing is replaced.
    QString decode(QByteArrayView file);

    // The file's bytes made ready to parse, in place where it can be: UTF-8 as it is (a byte order mark
    // dropped), UTF-16 with a mark turned into UTF-8; a file that is not valid UTF-8 stays GB18030 bytes,
    // which `isGb18030` tells. Commas, quotes and line breaks are the same bytes in both.
    void prepare(QByteArray& file, bool* isGb18030);

    // Calls visit(fields) for each record in order; blank lines are skipped. False, with `badLine`
    // set to the line where the quoted field began, when a quote is never closed. The fields are the
    // text's own bytes with the quotes undone, valid during the call. During each call `recordEnd`, when
    // given, is where the record ends in the text, past its line break: text cut there parses the same.
    bool parse(QByteArrayView text, const std::function<void(const QList<QByteArray>& fields)>& visit, int* badLine,
        qsizetype* recordEnd = nullptr);
    // The same over text.
    bool parse(QStringView text, const std::function<void(const QStringList& fields)>& visit, int* badLine);

    // The line of the text's first zero byte, 0 when it holds none.
    int lineOfZeroByte(QByteArrayView text);

    // One record, every field quoted (a quote doubled), ended by CR LF, as UTF-8.
    void appendRecord(QByteArray& out, const QStringList& fields);

    // Which column of the file fills each of the book's eight fields (-1: none), read off its title row.
    struct Columns {
        std::array<int, fieldCount> source;
        // Every title is one of a known export (ours, Chrome/Edge, Firefox, KeePassXC, Bitwarden,
        // LastPass), used or knowingly left out.
        bool known = true;
        bool fillsAny() const;
    };
    // `ownTitles` are the book's eight column titles, which map back one to one.
    Columns mapHeader(const QStringList& header, const QStringList& ownTitles);
} // namespace CsvFormat
