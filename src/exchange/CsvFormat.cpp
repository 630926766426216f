// SPDX-License-Identifier: GPL-3.0-or-later

#include "exchange/CsvFormat.h"

#include "core/Gbk.h"
#include "core/WipedBytes.h"
#include "exchange/ExchangeFormat.h"

#include <QStringDecoder>

#include <algorithm>
#include <utility>

namespace
{
    // Titles of the exports we know, lower case, for each of the book's fields in order of preference:
    // a title names the account better than its group.
    const std::array<QStringList, CsvFormat::fieldCount>& aliases()
    {
        // One list per field, in the book's column order; within a list mapHeader takes the first
        // title the file has, so a header "group,name" fills field 0 from "name". The four empty
        // lists leave fields 3 to 6 to the book's own titles alone.
        static const std::array<QStringList, CsvFormat::fieldCount> lists = {
            QStringList { "title", "name", "group", "folder", "grouping" },
            QStringList { "username", "login_username" },
            QStringList { "password", "login_password" },
            QStringList {},
            QStringList {},
            QStringList {},
            QStringList {},
            QStringList { "url", "login_uri" },
        };
        return lists;
    }

    // Titles of those exports that fill nothing here: known, so they raise no question.
    const QStringList& leftOut()
    {
        // Compared against the lower-cased titles; "序号" has no case, so it matches as written.
        static const QStringList titles { "note", "notes", "httprealm", "formactionorigin", "guid", "timecreated",
            "timelastused", "timepasswordchanged", "favorite", "fav", "type", "fields", "reprompt", "login_totp",
            "totp", "extra", "icon", "last modified", "created", QStringLiteral("序号") };
        return titles;
    }

    bool isLineBreak(char c)
    {
        // A lone CR, a lone LF and CR LF each end a record; parse folds CR LF into one break.
        return c == '\r' || c == '\n';
    }
} // namespace

namespace CsvFormat
{
    QString decode(QByteArrayView file)
    {
        // A byte order mark decides the encoding outright; only an unmarked file is tried as
        // UTF-8.
        if (std::optional<QString> marked = ExchangeFormat::decodeMarkedText(file)) {
            return *marked;
        }
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = utf8(file);
        // One invalid byte sends the whole file to GB18030, not just the bad part.
        return utf8.hasError() ? Gbk::decode(file.toByteArray()) : text;
    }

    void prepare(QByteArray& file, bool* isGb18030)
    {
        *isGb18030 = false;
        if (file.startsWith("\xEF\xBB\xBF")) {
            // A UTF-8 mark needs no decoding check: the rest is taken as UTF-8 and isGb18030 stays
            // false.
            file.remove(0, 3); // in place
            return;
        }
        if (std::optional<QString> marked = ExchangeFormat::decodeMarkedText(file)) {
            WipedBytes::wipe(file); // the text holds it all now
            file = marked->toUtf8();
            WipedBytes::wipe(*marked);
            return;
        }
        // Checked a piece at a time: no copy of the whole file as text.
        constexpr qsizetype piece = 1 << 20;
        // A stateful decoder carries a character cut at a piece's edge into the next piece, so a
        // boundary inside a multi-byte sequence is not taken for an error.
        QStringDecoder utf8(QStringConverter::Utf8);
        // Stops at the first error: a 3 MiB file with a bad byte in its first mebibyte decodes
        // only that piece.
        for (qsizetype at = 0; at < file.size() && !utf8.hasError(); at += piece) {
            QString part = utf8(QByteArrayView(file).sliced(at, std::min(piece, file.size() - at)));
            // The decoded piece holds the file's passwords too, so it is wiped before the next
            // one.
            WipedBytes::wipe(part);
        }
        *isGb18030 = utf8.hasError();
    }

    // Visit may already have been called for earlier records when this returns false on an
    // unclosed quote.
    bool parse(QByteArrayView text, const std::function<void(const QList<QByteArray>& fields)>& visit, int* badLine,
        qsizetype* recordEnd)
    {
        qsizetype end = 0;
        if (!recordEnd) {
            recordEnd = &end;
        }
        const qsizetype n = text.size();
        QList<QByteArray> fields;
        QByteArray field;
        bool any = false; // the record has a comma, a quote or a character: a blank line has none
        bool afterQuote = false; // the field's quoted part has ended
        int line = 1;
        qsizetype i = 0;
        while (i < n) {
            const char c = text[i];
            // A quote opens a quoted part only at a field's start; afterQuote keeps the quote that
            // follows an empty quoted part, as in `""x"`, as literal text.
            if (c == '"' && field.isEmpty() && !afterQuote) {
                const int startLine = line;
                any = true;
                ++i;
                while (true) {
                    const qsizetype quote = text.indexOf('"', i);
                    if (quote < 0) {
                        *badLine = startLine;
                        return false;
                    }
                    const QByteArrayView part = text.sliced(i, quote - i);
                    // Only LF is counted inside quotes, so badLine and later line numbers skip
                    // line breaks written as a lone CR there.
                    line += static_cast<int>(part.count('\n'));
                    field += part;
                    // A doubled quote inside quotes is one literal quote: "a""b" gives a"b.
                    if (quote + 1 < n && text[quote + 1] == '"') {
                        field += '"';
                        i = quote + 2;
                        continue;
                    }
                    i = quote + 1;
                    break;
                }
                // Text after the closing quote and before the next comma joins the field as it is:
                // "ab"cd gives abcd.
                afterQuote = true;
            } else if (c == ',') {
                fields.append(std::exchange(field, QByteArray()));
                // A comma makes the line a record even with no text: "," gives two empty fields.
                any = true;
                afterQuote = false;
                ++i;
            } else if (isLineBreak(c)) {
                fields.append(std::exchange(field, QByteArray()));
                i += c == '\r' && i + 1 < n && text[i + 1] == '\n' ? 2 : 1;
                ++line;
                // A blank line is dropped: its single empty field is cleared without a visit.
                if (any) {
                    *recordEnd = i;
                    visit(fields);
                }
                for (QByteArray& done : fields) {
                    // Wiped only after visit returns, which is why the fields are valid during the
                    // call alone.
                    WipedBytes::wipe(done);
                }
                fields.clear();
                any = false;
                afterQuote = false;
            } else {
                // Up to the next comma or line break; a quote inside an unquoted field is kept as it is.
                qsizetype end = i;
                while (end < n && text[end] != ',' && !isLineBreak(text[end])) {
                    ++end;
                }
                field += text.sliced(i, end - i);
                any = true;
                i = end;
            }
        }
        // A last record without a line break is still visited, ending at the text's end.
        if (any) {
            fields.append(field);
            *recordEnd = n;
            visit(fields);
        }
        return true;
    }

    bool parse(QStringView text, const std::function<void(const QStringList& fields)>& visit, int* badLine)
    {
        // The byte parser splits only on ASCII commas, quotes and line breaks, which UTF-8 never
        // uses inside a multi-byte character, so fields decode back whole.
        const QByteArray utf8 = text.toUtf8();
        QStringList record;
        return parse(
            QByteArrayView(utf8),
            [&](const QList<QByteArray>& fields) {
                record.clear();
                for (const QByteArray& field : fields) {
                    record.append(QString::fromUtf8(field));
                }
                visit(record);
            },
            badLine);
    }

    int lineOfZeroByte(QByteArrayView text)
    {
        const qsizetype zero = text.indexOf('\0');
        return zero < 0 ? 0 : 1 + int(text.first(zero).count('\n'));
    }

    void appendRecord(QByteArray& out, const QStringList& fields)
    {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            out += '"';
            // Every field is quoted, so commas and line breaks need no other escaping: a"b is
            // written "a""b".
            out += fields[i].toUtf8().replace('"', "\"\"");
            out += '"';
        }
        // An empty field list still writes a CR LF, a blank line that parse skips.
        out += "\r\n";
    }

    bool Columns::fillsAny() const
    {
        // True when at least one field has a column; mapHeader marks unfilled fields with -1.
        return std::any_of(source.cbegin(), source.cend(), [](int column) { return column >= 0; });
    }

    Columns mapHeader(const QStringList& header, const QStringList& ownTitles)
    {
        QStringList titles;
        QStringList lower;
        for (const QString& title : header) {
            // Own titles match the trimmed title with its case; aliases match its lower-case copy.
            titles.append(title.trimmed());
            lower.append(titles.last().toLower());
        }
        Columns columns;
        for (int f = 0; f < fieldCount; ++f) {
            const QString own = ownTitles.value(f);
            int& source = columns.source[size_t(f)];
            // indexOf takes the first column with a title, so of two equal titles the later one
            // fills nothing; a missing own title leaves -1 for the aliases to try.
            source = own.isEmpty() ? -1 : static_cast<int>(titles.indexOf(own));
            for (const QString& alias : aliases()[size_t(f)]) {
                if (source < 0) {
                    source = static_cast<int>(lower.indexOf(alias));
                }
            }
        }
        // An empty title names nothing to fill: a spreadsheet's trailing comma raises no question.
        for (qsizetype i = 0; i < titles.size(); ++i) {
            // An alias title counts as known even when another column of its list won the field,
            // so "name" beside "title" raises no question.
            const bool mapped = titles[i].isEmpty() || ownTitles.contains(titles[i]) || leftOut().contains(lower[i])
                || std::any_of(aliases().cbegin(), aliases().cend(),
                    [&](const QStringList& list) { return list.contains(lower[i]); });
            // Once false it stays false; a header with no titles leaves it true.
            columns.known = columns.known && mapped;
        }
        return columns;
    }
} // namespace CsvFormat
