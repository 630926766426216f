// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/ProfileFile.h"

#include "core/AsciiCase.h"
#include "core/AtomicFile.h"
#include "core/Gbk.h"
#include "core/RegularFile.h"

#include <QFileInfo>

#include <optional>

namespace
{
    const Text lineEnd = "\r\n";

    bool isBlank(char c)
    {
        return c == ' ' || c == '\t';
    }

    // ASCII letters match in any case; a double-byte character matches only itself, so a trail
    // byte that happens to be a letter is not folded.
    bool sameName(QByteArrayView a, QByteArrayView b)
    {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (Gbk::isLeadByte(a[i])) {
                if (a[i] != b[i] || (i + 1 < a.size() && a[i + 1] != b[i + 1]))
                    return false;
                ++i;
            } else if (AsciiCase::small(a[i]) != AsciiCase::small(b[i])) {
                return false;
            }
        }
        return true;
    }

    // Offsets into the file's bytes; the trimmed span [from, to) of a line part.
    struct Span {
        qsizetype from = 0;
        qsizetype to = 0;
    };

    struct Line {
        qsizetype start = 0;
        qsizetype contentEnd = 0; // before CR LF / LF
        qsizetype end = 0; // start of the next line
        enum Kind { Other, Section, Key } kind = Other;
        Span name; // section name or key name
        Span value; // key lines only
    };

    Span trimmed(const Text& bytes, qsizetype from, qsizetype to)
    {
        while (from < to && isBlank(bytes[from]))
            ++from;
        while (to > from && isBlank(bytes[to - 1]))
            --to;
        return { from, to };
    }

    QList<Line> parseLines(const Text& bytes)
    {
        QList<Line> lines;
        qsizetype start = 0;
        while (start < bytes.size()) {
            Line line;
            line.start = start;
            const qsizetype newline = bytes.indexOf('\n', start);
            line.end = newline < 0 ? bytes.size() : newline + 1;
            line.contentEnd = newline < 0 ? bytes.size() : newline;
            if (line.contentEnd > start && bytes[line.contentEnd - 1] == '\r')
                --line.contentEnd;

            const Span content = trimmed(bytes, start, line.contentEnd);
            if (content.from < content.to && bytes[content.from] == '[') {
                // The name ends at the first ']' that is a character of its own, not a trail byte.
                qsizetype close = content.from + 1;
                while (close < content.to && bytes[close] != ']')
                    close += Gbk::isLeadByte(bytes[close]) ? 2 : 1;
                line.kind = Line::Section;
                line.name = trimmed(bytes, content.from + 1, qMin(close, content.to));
            } else if (content.from < content.to && bytes[content.from] != ';') {
                const qsizetype equals = bytes.indexOf('=', content.from);
                if (equals >= 0 && equals < content.to) {
                    line.kind = Line::Key;
                    line.name = trimmed(bytes, content.from, equals);
                    line.value = trimmed(bytes, equals + 1, line.contentEnd);
                    // Trailing blanks belong to the value's place: a new value replaces them too.
                    line.value.to = line.contentEnd;
                }
            }
            lines.append(line);
            start = line.end;
        }
        return lines;
    }

    bool hasText(const Text& bytes, const Line& line)
    {
        const Span content = trimmed(bytes, line.start, line.contentEnd);
        return content.from < content.to;
    }

    QByteArrayView view(const Text& bytes, Span span)
    {
        return QByteArrayView(bytes.constData() + span.from, span.to - span.from);
    }

    struct Found {
        std::optional<qsizetype> section; // index of the section line
        std::optional<qsizetype> key; // index of the key line
        qsizetype sectionEnd = 0; // index of the first line after the section
    };

    Found find(const QList<Line>& lines, const Text& bytes, const Text& section, const Text& key)
    {
        Found found;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].kind == Line::Section && sameName(view(bytes, lines[i].name), section)) {
                found.section = i;
                break;
            }
        }
        if (!found.section)
            return found;
        qsizetype i = *found.section + 1;
        for (; i < lines.size() && lines[i].kind != Line::Section; ++i) {
            if (!found.key && lines[i].kind == Line::Key && sameName(view(bytes, lines[i].name), key))
                found.key = i;
        }
        found.sectionEnd = i;
        return found;
    }

    Text valueOf(const Text& bytes, const Line& line)
    {
        const Span value = trimmed(bytes, line.value.from, line.value.to);
        Text text = view(bytes, value).toByteArray();
        if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
            return text.mid(1, text.size() - 2);
        return text;
    }

    // What the file needs before more lines can follow the line ending at `end`. A last line may end
    // in a lone CR: a CR LF after it would make that CR part of the line and of its value.
    Text lineEndBefore(const Text& bytes, qsizetype end)
    {
        if (end == 0 || bytes[end - 1] == '\n')
            return {};
        return bytes[end - 1] == '\r' ? Text("\n") : lineEnd;
    }

    void setError(QString* errorString, const QString& message)
    {
        if (errorString)
            *errorString = message;
    }
} // namespace

Text ProfileFile::readKey(const QString& path, const Text& section, const Text& key)
{
    QByteArray bytes;
    if (RegularFile::read(QFileInfo(path).canonicalFilePath(), bytes, maxFileSize) != RegularFile::Result::Read)
        return {};
    return readKeyFromBytes(bytes, section, key);
}

Text ProfileFile::readKeyFromBytes(const QByteArray& fileBytes, const Text& section, const Text& key)
{
    const QList<Line> lines = parseLines(fileBytes);
    const Found found = find(lines, fileBytes, section, key);
    if (!found.key)
        return {};
    return valueOf(fileBytes, lines[*found.key]);
}

bool ProfileFile::writeKey(
    const QString& path, const Text& section, const Text& key, const Text& value, QString* errorString)
{
    // Never replace a file we could not read: its other entries would be lost. Nor one too large to be
    // read, nor anything but a regular file.
    Text bytes;
    const RegularFile::Result read = RegularFile::read(QFileInfo(path).canonicalFilePath(), bytes, maxFileSize);
    if (read != RegularFile::Result::Read && read != RegularFile::Result::Missing) {
        setError(errorString, QStringLiteral("无法读取 %1").arg(path));
        return false;
    }

    bytes = writeKeyToBytes(bytes, section, key, value);

    AtomicFile file(path);
    if (!file.open() || !file.write(bytes) || !file.commit()) {
        setError(errorString, file.errorString());
        return false;
    }
    return true;
}

QByteArray ProfileFile::writeKeyToBytes(
    const QByteArray& fileBytes, const Text& section, const Text& key, const Text& value)
{
    QByteArray bytes = fileBytes;
    const QList<Line> lines = parseLines(bytes);
    const Found found = find(lines, bytes, section, key);
    const Text entry = key + '=' + value + lineEnd;
    if (found.key) {
        const Line& line = lines[*found.key];
        bytes.replace(line.value.from, line.value.to - line.value.from, value);
    } else if (found.section) {
        qsizetype last = *found.section;
        for (qsizetype i = last + 1; i < found.sectionEnd; ++i) {
            if (hasText(bytes, lines[i]))
                last = i;
        }
        const Line& line = lines[last];
        bytes.insert(line.end, lineEndBefore(bytes, line.end) + entry);
    } else {
        bytes.append(lineEndBefore(bytes, bytes.size()) + '[' + section + ']' + lineEnd + entry);
    }
    return bytes;
}
