// SPDX-License-Identifier: GPL-3.0-or-later

#include "exchange/CsvFormat.h"

#include "core/Gbk.h"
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
        static const QStringList titles { "note", "notes", "httprealm", "formactionorigin", "guid", "timecreated",
            "timelastused", "timepasswordchanged", "favorite", "fav", "type", "fields", "reprompt", "login_totp",
            "totp", "extra", "icon", "last modified", "created", QStringLiteral("序号") };
        return titles;
    }

    bool isLineBreak(QChar c)
    {
        return c == QLatin1Char('\r') || c == QLatin1Char('\n');
    }
} // namespace

namespace CsvFormat
{
    QString decode(QByteArrayView file)
    {
        if (std::optional<QString> marked = ExchangeFormat::decodeMarkedText(file)) {
            return *marked;
        }
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = utf8(file);
        return utf8.hasError() ? Gbk::decode(file.toByteArray()) : text;
    }

    bool parse(QStringView text, const std::function<void(const QStringList& fields)>& visit, int* badLine)
    {
        const qsizetype n = text.size();
        QStringList fields;
        QString field;
        bool any = false; // the record has a comma, a quote or a character: a blank line has none
        bool afterQuote = false; // the field's quoted part has ended
        int line = 1;
        qsizetype i = 0;
        while (i < n) {
            const QChar c = text[i];
            if (c == QLatin1Char('"') && field.isEmpty() && !afterQuote) {
                const int startLine = line;
                any = true;
                ++i;
                while (true) {
                    const qsizetype quote = text.indexOf(QLatin1Char('"'), i);
                    if (quote < 0) {
                        *badLine = startLine;
                        return false;
                    }
                    const QStringView part = text.sliced(i, quote - i);
                    line += static_cast<int>(part.count(QLatin1Char('\n')));
                    field += part;
                    if (quote + 1 < n && text[quote + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i = quote + 2;
                        continue;
                    }
                    i = quote + 1;
                    break;
                }
                afterQuote = true;
            } else if (c == QLatin1Char(',')) {
                fields.append(std::exchange(field, QString()));
                any = true;
                afterQuote = false;
                ++i;
            } else if (isLineBreak(c)) {
                fields.append(std::exchange(field, QString()));
                if (any) {
                    visit(fields);
                }
                fields.clear();
                any = false;
                afterQuote = false;
                i += c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n') ? 2 : 1;
                ++line;
            } else {
                // Up to the next comma or line break; a quote inside an unquoted field is kept as it is.
                qsizetype end = i;
                while (end < n && text[end] != QLatin1Char(',') && !isLineBreak(text[end])) {
                    ++end;
                }
                field += text.sliced(i, end - i);
                any = true;
                i = end;
            }
        }
        if (any) {
            fields.append(field);
            visit(fields);
        }
        return true;
    }

    void appendRecord(QByteArray& out, const QStringList& fields)
    {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            out += '"';
            out += fields[i].toUtf8().replace('"', "\"\"");
            out += '"';
        }
        out += "\r\n";
    }

    bool Columns::fillsAny() const
    {
        return std::any_of(source.cbegin(), source.cend(), [](int column) { return column >= 0; });
    }

    Columns mapHeader(const QStringList& header, const QStringList& ownTitles)
    {
        QStringList titles;
        QStringList lower;
        for (const QString& title : header) {
            titles.append(title.trimmed());
            lower.append(titles.last().toLower());
        }
        Columns columns;
        for (int f = 0; f < fieldCount; ++f) {
            const QString own = ownTitles.value(f);
            int& source = columns.source[size_t(f)];
            source = own.isEmpty() ? -1 : static_cast<int>(titles.indexOf(own));
            for (const QString& alias : aliases()[size_t(f)]) {
                if (source < 0) {
                    source = static_cast<int>(lower.indexOf(alias));
                }
            }
        }
        // An empty title names nothing to fill: a spreadsheet's trailing comma raises no question.
        for (qsizetype i = 0; i < titles.size(); ++i) {
            const bool mapped = titles[i].isEmpty() || ownTitles.contains(titles[i]) || leftOut().contains(lower[i])
                || std::any_of(aliases().cbegin(), aliases().cend(),
                    [&](const QStringList& list) { return list.contains(lower[i]); });
            columns.known = columns.known && mapped;
        }
        return columns;
    }
} // namespace CsvFormat
