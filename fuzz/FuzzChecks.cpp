// SPDX-License-Identifier: GPL-3.0-or-later

#include "FuzzChecks.h"

#include "core/Gbk.h"
#include "core/ProfileFile.h"
#include "exchange/CsvFormat.h"
#include "exchange/ExchangeFormat.h"
#include "store/StoreFormat.h"

#include <QList>
#include <QtEndian>

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    // Stores the message only when the caller asked for one, and returns false, so each check can
    // end with `return fail(...)`.
    bool fail(QString* failure, const QString& message)
    {
        if (failure)
            *failure = message;
        return false;
    }

    QString hex(QByteArrayView bytes)
    {
        // Space-separated hex, so GBK names and values print the same on any console.
        return QString::fromLatin1(bytes.toByteArray().toHex(' '));
    }

    // Bytes that code under test may keep pointers into, without the slack and the terminating zero
    // of a QByteArray copy: the address sanitizer sees any read past the input's end.
    QByteArray unowned(QByteArrayView input)
    {
        return QByteArray::fromRawData(input.data(), input.size());
    }

    // Where the exchange text ends: at its first zero byte.
    qsizetype textEnd(QByteArrayView text)
    {
        // memchr is never called on an empty view, whose data may be null. With no zero byte, the
        // whole view counts as text.
        const void* zero = text.isEmpty() ? nullptr : std::memchr(text.data(), 0, static_cast<size_t>(text.size()));
        return zero ? static_cast<const char*>(zero) - text.data() : text.size();
    }

    // The split rule read straight off its description, one byte at a time.
    QList<QByteArrayView> plainSplit(QByteArrayView text)
    {
        const qsizetype end = textEnd(text);
        QList<QByteArrayView> items;
        qsizetype start = 0;
        qsizetype i = 0;
        // Stops one byte short of the end, because a separator needs two bytes. A lead byte in the
        // last position stays inside the final item.
        while (i + 1 < end) {
            // A lead byte swallows the byte after it, so a '-' there never starts a separator.
            // Example: lead, '-', '-', 'a' jumps from 0 to 2, where "-a" is no separator, and ends
            // as one item.
            if (Gbk::isLeadByte(text[i])) {
                i += 2;
            } else if (text[i] == '-' && text[i + 1] == '-') {
                // Empty items are kept. For example, "----" gives two empty items: one at 0 and
                // one at 2.
                items.append(text.sliced(start, i - start));
                i += 2;
                start = i;
            } else {
                ++i;
            }
        }
        // A trailing separator adds no empty item: "a--" gives just "a", and empty text gives no
        // items.
        if (start < end)
            items.append(text.sliced(start, end - start));
        return items;
    }

    const char* errorName(StoreError error)
    {
        // Names used in failure messages; any other value prints as "another error".
        switch (error) {
        case StoreError::None:
            return "None";
        case StoreError::Damaged:
            return "Damaged";
        case StoreError::WrongPassword:
            return "WrongPassword";
        case StoreError::WrongAccount:
            return "WrongAccount";
        case StoreError::UnsupportedVersion:
            return "UnsupportedVersion";
        default:
            return "another error";
        }
    }

    // The header parser and the whole opening agree on every file, with two passwords. A key is derived
    // only at a cost the fuzzer can afford: the format allows up to 128 MiB.
    bool checkStoreFile(const QByteArray& bytes, QString* failure)
    {
        StoreFormat::Header header;
        const StoreError headerError = StoreFormat::parseHeader(bytes, header);
        // A header the parser accepts must fit inside the bytes it came from.
        if (headerError == StoreError::None && bytes.size() < header.size())
            return fail(failure, QStringLiteral("a header accepted for a file shorter than a header"));
        // Only a parsed header can name its cost. Above 2 passes or 65536 of memory, opening is
        // skipped for both passwords and only the header check runs.
        const bool costly
            = headerError == StoreError::None && (header.opsLimit > 2 || header.memLimit > (quint64(1) << 16));
        // A wrong password and the seed password. The second lets inputs grown from the seeds
        // reach the owner check, the seal and the body.
        for (const QByteArray& password : { QByteArray("another password"), QByteArray(FuzzChecks::storePassword) }) {
            if (costly)
                continue;
            const StoreError error = FuzzChecks::openStore(bytes, password);
            // A refusal from the header parser must be the same refusal the full opening gives,
            // whichever password is tried.
            if (headerError != StoreError::None && error != headerError)
                return fail(failure,
                    QStringLiteral("the file gives %1 where its header gives %2")
                        .arg(errorName(error), errorName(headerError)));
            // Whatever the header says, opening may only end in one of these outcomes.
            if (error != StoreError::None && error != StoreError::Damaged && error != StoreError::WrongPassword
                && error != StoreError::WrongAccount && error != StoreError::UnsupportedVersion)
                return fail(failure, QStringLiteral("the file gives %1").arg(errorName(error)));
        }
        return true;
    }

    // One name the settings check reads and writes, with the value it writes there.
    struct Entry {
        Text section;
        Text key;
        Text value; // what the check writes
    };

    // The settings the program reads and writes, and two plain names sharing one section. Values
    // keep to what the file can hold: no line break, no blank at either end, not in quotes.
    const QList<Entry>& profileEntries()
    {
        // Built once, on first use. It includes a value holding '=' and an empty value, both of
        // which must read back exactly after a write.
        static const QList<Entry> entries = {
            { Gbk::encode(QStringLiteral("是否保存")), Gbk::encode(QStringLiteral("是否保存")),
                Gbk::encode(QStringLiteral("是")) },
            { Gbk::encode(QStringLiteral("账号")), Gbk::encode(QStringLiteral("账号")),
                Gbk::encode(QStringLiteral("张三 丰")) },
            { Gbk::encode(QStringLiteral("存储")), Gbk::encode(QStringLiteral("目录口令")), "x=y" },
            { "a", "k", "v" },
            { "A", "x", "" },
        };
        return entries;
    }
} // namespace

namespace FuzzChecks
{
    bool exchangeSplit(QByteArrayView input, QString* failure)
    {
        // Views must point into the input at the same places as the plain scan, not merely hold
        // equal bytes, so data pointers are compared as well as sizes.
        const QList<QByteArrayView> views = ExchangeFormat::splitViews(input);
        const QList<QByteArrayView> expected = plainSplit(input);
        if (views.size() != expected.size())
            return fail(failure,
                QStringLiteral("splitViews gives %1 items, the plain scan %2").arg(views.size()).arg(expected.size()));
        for (qsizetype i = 0; i < views.size(); ++i) {
            if (views[i].data() != expected[i].data() || views[i].size() != expected[i].size())
                return fail(failure,
                    QStringLiteral("item %1 is at %2 (%3 bytes), the plain scan has it at %4 (%5 bytes)")
                        .arg(i)
                        .arg(views[i].data() - input.data())
                        .arg(views[i].size())
                        .arg(expected[i].data() - input.data())
                        .arg(expected[i].size()));
        }

        // The items and their separators tile the bytes before the first zero byte exactly.
        const qsizetype end = textEnd(input);
        // Walks the input, requiring each item to start where the previous separator ended.
        // Example: "a--b" gives items at 0 and 3, one byte each, and covered goes 1, 3, 4, which
        // equals end.
        qsizetype covered = 0;
        for (qsizetype i = 0; i < views.size(); ++i) {
            if (views[i].data() != input.data() + covered || covered + views[i].size() > end)
                return fail(failure, QStringLiteral("item %1 does not start where the previous one ended").arg(i));
            covered += views[i].size();
            const bool last = i + 1 == views.size();
            // Every item but the last must be followed by "--". The last one is too only when
            // bytes remain, so "a--" ends with covered at 3, which equals end.
            if (!last || covered < end) {
                if (end - covered < 2 || input.sliced(covered, 2) != QByteArrayView("--"))
                    return fail(failure, QStringLiteral("item %1 is not followed by a separator").arg(i));
                covered += 2;
            }
        }
        if (covered != end)
            return fail(failure, QStringLiteral("items cover %1 bytes of %2").arg(covered).arg(end));

        // split needs owned bytes, so it gets a copy; its items are then compared by content with
        // the views.
        const QByteArray owned = input.toByteArray();
        const QList<Text> items = ExchangeFormat::split(owned);
        if (items.size() != views.size())
            return fail(
                failure, QStringLiteral("split gives %1 items, splitViews %2").arg(items.size()).arg(views.size()));
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i] != views[i])
                return fail(failure, QStringLiteral("split and splitViews differ at item %1").arg(i));
        }

        // Building the whole rows again gives the bytes they came from, with the last separator.
        const qsizetype rows = ExchangeFormat::wholeRows(items.size());
        // Only complete rows of itemsPerRow items are rebuilt; leftover items at the end are not
        // part of this check.
        if (rows > 0) {
            QVector<ExchangeFormat::Row> table(rows);
            for (qsizetype i = 0; i < rows * ExchangeFormat::itemsPerRow; ++i)
                table[i / ExchangeFormat::itemsPerRow][size_t(i % ExchangeFormat::itemsPerRow)] = items[i];
            const Text built = ExchangeFormat::build(table);
            const QByteArrayView lastItem = views[rows * ExchangeFormat::itemsPerRow - 1];
            // Offset just past the last item of the last whole row.
            const qsizetype lastEnd = lastItem.data() + lastItem.size() - input.data();
            Text source = input.first(qMin(lastEnd + 2, end)).toByteArray();
            // When that item ends the text, the input has no separator after it, so one is
            // appended to match what build writes.
            if (lastEnd == end)
                source += "--";
            if (built != source)
                return fail(
                    failure, QStringLiteral("build of %1 rows differs from the bytes they were split from").arg(rows));
        }
        // The check before an export is right about every item, and the whole input as one cell: it
        // comes back between two others exactly when the check says so.
        QList<QByteArrayView> cells = views;
        // The whole input becomes one more cell, so the round-trip check also sees cells holding
        // separators or zero bytes.
        cells.append(input);
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const Text cell = cells[i].toByteArray();
            // Eight fields: the cell between "x" and "y", then five empty ones. It came back only
            // if the split gives eight items with all three in place.
            const QList<Text> back
                = ExchangeFormat::split(ExchangeFormat::build({ { "x", cell, "y", "", "", "", "", "" } }));
            const bool cameBack = back.size() == 8 && back[0] == "x" && back[1] == cell && back[2] == "y";
            // survivesRoundTrip must predict the outcome both ways: it must not refuse a cell that
            // comes back, nor pass one that does not.
            if (cameBack != ExchangeFormat::survivesRoundTrip(cell))
                return fail(failure,
                    QStringLiteral("cell %1 comes back: %2, the check says %3").arg(i).arg(cameBack).arg(!cameBack));
        }

        // Behind a byte order mark the bytes are decoded; without one they are split as they are.
        const QByteArrayView marks[] = { "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF" };
        bool marked = false;
        for (const QByteArrayView mark : marks) {
            // With each mark in front, the decoded text is only split, to catch crashes; the
            // result is not compared.
            ExchangeFormat::splitViews(ExchangeFormat::toGbkText(mark.toByteArray() + owned));
            marked = marked || owned.startsWith(mark);
        }
        // Bytes that start with no mark must pass through toGbkText unchanged.
        if (!marked && ExchangeFormat::toGbkText(owned) != owned)
            return fail(failure, QStringLiteral("bytes without a byte order mark changed before the split"));
        return true;
    }

    StoreError openStore(const QByteArray& bytes, QByteArrayView password, int* records)
    {
        // detach makes the copy now, so the caller's buffer, which may be raw fuzzer input, is
        // never written.
        QByteArray file = bytes;
        file.detach(); // opened in place
        StoreFormat::Key key;
        QByteArrayView body;
        // Key, then owner and seal, then body. Each stage runs only if the one before succeeded,
        // and the first error is returned.
        StoreError error = StoreFormat::keyOf(file, password, key);
        if (error == StoreError::None)
            error = StoreFormat::open(file, key, storeOwner, body);
        int count = 0;
        // A refused body counts as Damaged; count still holds the records visited before the
        // refusal.
        if (error == StoreError::None
            && !StoreFormat::readBody(
                body, storeFields, [](int) {}, [&count](const QByteArrayView*) { ++count; }))
            error = StoreError::Damaged;
        if (records)
            *records = count;
        return error;
    }

    bool storeFile(QByteArrayView input, QString* failure)
    {
        const QByteArray bytes = unowned(input);
        if (!checkStoreFile(bytes, failure))
            return false;
        // With its checksum made right, a changed file gets past the first refusal to the checks
        // behind it: flags, key derivation parameters, the key check, the owner check, the seal.
        StoreFormat::Header header;
        // The version is read straight from bytes 8 and 9, since a failed parse need not have
        // filled header.version. The size test keeps that two-byte read inside the input.
        if (StoreFormat::parseHeader(bytes, header) != StoreError::UnsupportedVersion && bytes.size() >= 10) {
            header.version = qFromLittleEndian<quint16>(bytes.constData() + 8);
            // Only versions 2 and 3 are repaired, and only when the bytes hold the whole header
            // that header.size() asks for.
            if ((header.version == 2 || header.version == 3) && bytes.size() >= header.size()) {
                QByteArray repaired = input.toByteArray();
                auto* data = reinterpret_cast<unsigned char*>(repaired.data());
                // The checksum fills the last kCheckSize bytes of the header: an unkeyed BLAKE2b
                // hash of every header byte before it.
                const int sum = header.size() - StoreFormat::kCheckSize;
                crypto_generichash(data + sum, StoreFormat::kCheckSize, data, quint64(sum), nullptr, 0);
                if (!checkStoreFile(repaired, failure))
                    return false;
            }
        }
        // The body reader is what lies behind the seal, out of the fuzzer's reach through the file: it
        // visits exactly the records it announced, or refuses.
        int announced = -1;
        int visited = 0;
        // The input also goes straight to the body reader, with no seal. announced stays -1 if no
        // count comes, so a successful read without one fails below.
        const bool read = StoreFormat::readBody(
            bytes, storeFields, [&announced](int count) { announced = count; },
            [&](const QByteArrayView*) { ++visited; });
        if (read && visited != announced)
            return fail(failure, QStringLiteral("a body announced %1 records and gave %2").arg(announced).arg(visited));
        return true;
    }

    bool profileFile(QByteArrayView input, QString* failure)
    {
        const QByteArray bytes = unowned(input);
        // Reads every name first, to know what writing one name must leave alone.
        const QList<Entry>& entries = profileEntries();
        QList<Text> before;
        for (const Entry& entry : entries)
            before.append(ProfileFile::readKeyFromBytes(bytes, entry.section, entry.key));

        for (qsizetype i = 0; i < entries.size(); ++i) {
            const Entry& written = entries[i];
            // Each write starts from the original bytes, not the previous result.
            const QByteArray after = ProfileFile::writeKeyToBytes(bytes, written.section, written.key, written.value);
            for (qsizetype j = 0; j < entries.size(); ++j) {
                // The written name must read back its new value, and every other name must read
                // back the value it had before.
                const Text expected = i == j ? written.value : before[j];
                const Text read = ProfileFile::readKeyFromBytes(after, entries[j].section, entries[j].key);
                if (read != expected)
                    return fail(failure,
                        QStringLiteral("after writing [%1] %2 the value of [%3] %4 is %5, not %6")
                            .arg(hex(written.section), hex(written.key), hex(entries[j].section), hex(entries[j].key),
                                hex(read), hex(expected)));
            }
            // Writing the same value again must give the same bytes.
            if (ProfileFile::writeKeyToBytes(after, written.section, written.key, written.value) != after)
                return fail(failure,
                    QStringLiteral("writing [%1] %2 a second time changes the file")
                        .arg(hex(written.section), hex(written.key)));
        }
        return true;
    }

    bool csvParse(QByteArrayView input, QString* failure)
    {
        const QString text = CsvFormat::decode(unowned(input));
        QList<QStringList> records;
        int badLine = 0;
        const auto collect = [&records](const QStringList& fields) { records.append(fields); };
        if (!CsvFormat::parse(text, collect, &badLine)) {
            // Every CR and every LF counts as a line end, so CRLF counts twice. That only widens
            // the range a reported line may fall in.
            const int lines = static_cast<int>(text.count(QLatin1Char('\n')) + text.count(QLatin1Char('\r'))) + 1;
            if (badLine < 1 || badLine > lines)
                return fail(
                    failure, QStringLiteral("unclosed quote reported on line %1 of %2").arg(badLine).arg(lines));
            return true;
        }
        // When the text gives no records, there is nothing to map or write back.
        if (records.isEmpty())
            return true;
        // The first record is the title row. Each mapped source must be -1 or a column that row
        // has.
        const CsvFormat::Columns columns = CsvFormat::mapHeader(records.first(), { QStringLiteral("账号") });
        for (const int source : columns.source) {
            if (source < -1 || source >= records.first().size())
                return fail(
                    failure, QStringLiteral("a field maps to column %1 of %2").arg(source).arg(records.first().size()));
        }
        // Written back with every field quoted, the records parse the same: what UTF-8 can hold of them.
        QByteArray written;
        for (QStringList& record : records) {
            // A trip through UTF-8 replaces what UTF-8 cannot hold, such as a lone surrogate, so
            // the records compare as the written bytes will parse.
            for (QString& field : record)
                field = QString::fromUtf8(field.toUtf8());
            CsvFormat::appendRecord(written, record);
        }
        QList<QStringList> again;
        if (!CsvFormat::parse(
                CsvFormat::decode(written), [&again](const QStringList& fields) { again.append(fields); }, &badLine))
            return fail(failure, QStringLiteral("records written back have an unclosed quote on line %1").arg(badLine));
        // Compares fields, not just counts: equal counts with different fields still fail.
        if (again != records)
            return fail(failure,
                QStringLiteral("%1 records written back parse as %2 different ones")
                    .arg(records.size())
                    .arg(again.size()));
        return true;
    }

    int run(Check check, const std::uint8_t* data, std::size_t size)
    {
        QString failure;
        // The bytes are wrapped without a copy. A broken rule is printed before the abort, so the
        // kept input comes with its reason.
        if (!check(QByteArrayView(data, qsizetype(size)), &failure)) {
            std::fprintf(stderr, "broken rule: %s\n", qPrintable(failure));
            std::abort();
        }
        // Returns 0 for every input that breaks no rule.
        return 0;
    }
} // namespace FuzzChecks
