#include "FuzzChecks.h"

#include "exchange/ExchangeFormat.h"
#include "signin/ProfileFile.h"
#include "store/RecordStore.h"
#include "store/StoreFormat.h"
#include "text/Gbk.h"

#include <QList>
#include <QtEndian>

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    bool fail(QString* failure, const QString& message)
    {
        if (failure)
            *failure = message;
        return false;
    }

    QString hex(QByteArrayView bytes)
    {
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
        while (i + 1 < end) {
            if (Gbk::isLeadByte(text[i])) {
                i += 2;
            } else if (text[i] == '-' && text[i + 1] == '-') {
                items.append(text.sliced(start, i - start));
                i += 2;
                start = i;
            } else {
                ++i;
            }
        }
        if (start < end)
            items.append(text.sliced(start, end - start));
        return items;
    }

    const char* errorName(StoreError error)
    {
        switch (error) {
        case StoreError::None:
            return "None";
        case StoreError::Damaged:
            return "Damaged";
        case StoreError::WrongPassword:
            return "WrongPassword";
        case StoreError::UnsupportedVersion:
            return "UnsupportedVersion";
        default:
            return "another error";
        }
    }

    // As the store writes them, for the version in the header: version 1 has a BLAKE2b-256 of the clear
    // header before it and the sealed body; later versions a BLAKE2b-128 of the header before it.
    void writeChecksum(QByteArray& file)
    {
        auto* data = reinterpret_cast<unsigned char*>(file.data());
        if (qFromLittleEndian<quint16>(data + StoreFormat::kVersionOffset) != StoreFormat::kFirstVersion) {
            crypto_generichash(data + StoreFormat::kHeaderChecksumOffset, StoreFormat::kCheckSize, data,
                StoreFormat::kHeaderChecksumOffset, nullptr, 0);
            return;
        }
        crypto_generichash_state state;
        crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
        crypto_generichash_update(&state, data, StoreFormat::kChecksumOffset);
        crypto_generichash_update(&state, data + StoreFormat::kHeaderSize,
            static_cast<unsigned long long>(file.size() - StoreFormat::kHeaderSize));
        crypto_generichash_final(&state, data + StoreFormat::kChecksumOffset, crypto_generichash_BYTES);
    }

    // The header parser and the whole decoder agree on every file, with and without password. A key
    // is derived only at a cost the fuzzer can afford: the format allows up to a gigabyte.
    bool checkStoreFile(const QByteArray& bytes, QString* failure)
    {
        StoreFormat::Header header;
        const StoreError headerError = StoreFormat::parseHeader(bytes, header);
        if (headerError == StoreError::None
            && (bytes.size() < StoreFormat::kHeaderSize
                || header.bodyLength != quint64(bytes.size() - StoreFormat::kHeaderSize)))
            return fail(failure, QStringLiteral("a header accepted for a body length that is not the file's"));
        const bool costly = headerError == StoreError::None && header.hasPassword()
            && (header.opsLimit > 2 || header.memLimit > (quint64(1) << 16));

        for (const QByteArray& password : { QByteArray(), QByteArray(FuzzChecks::storePassword) }) {
            if (costly && !password.isEmpty())
                continue;
            const StoreError error = RecordStore::inspect(bytes, password);
            const char* const tried = password.isEmpty() ? "no password" : "a password";
            // Opening to replace the records checks the file as a whole open does, but reads no record:
            // it may accept an authentic body whose records do not parse.
            PackedContents whole;
            PackedContents fieldsOnly;
            const StoreError wholeError = StoreFormat::decode(bytes, password, whole);
            const StoreError fieldsError = StoreFormat::decodeFields(QByteArray(bytes), password, fieldsOnly);
            if (fieldsError != wholeError && !(wholeError == StoreError::Damaged && fieldsError == StoreError::None))
                return fail(failure,
                    QStringLiteral("with %1 opening to replace gives %2 where opening gives %3")
                        .arg(tried, errorName(fieldsError), errorName(wholeError)));
            if (wholeError == StoreError::None
                && (fieldsOnly.fields.size() != whole.fields.size() || fieldsOnly.recordCount() != 0))
                return fail(failure, QStringLiteral("opening to replace gives other fields, or records"));
            // Reading the records in order gives the same verdict and, when the file opens, the same records,
            // each value up to its first zero byte.
            QByteArray readCopy(bytes);
            int visited = 0;
            bool sameRecords = true;
            const StoreError readError = StoreFormat::readRecords(
                readCopy, password, [](const QVector<FieldDescription>&, int) {},
                [&](const QByteArrayView* values, int count) {
                    if (wholeError != StoreError::None || visited >= whole.recordCount()
                        || count != whole.fieldCount()) {
                        sameRecords = false;
                        return;
                    }
                    for (int f = 0; f < count; ++f) {
                        QByteArrayView value = whole.value(visited, f);
                        if (const qsizetype zero = value.indexOf('\0'); zero >= 0)
                            value = value.first(zero);
                        sameRecords = sameRecords && values[f] == value;
                    }
                    ++visited;
                });
            if (readError != wholeError)
                return fail(failure,
                    QStringLiteral("with %1 reading the records gives %2 where opening gives %3")
                        .arg(tried, errorName(readError), errorName(wholeError)));
            if (wholeError == StoreError::None && (!sameRecords || visited != whole.recordCount()))
                return fail(failure, QStringLiteral("reading the records gives other records"));
            whole.wipe();
            // The same in steps, from the head first and the seal last, as the store takes them.
            StoreFormat::Unlocked unlocked;
            PackedContents stepped;
            bool readWhole = false;
            const QByteArrayView head = QByteArrayView(bytes).first(std::min(bytes.size(), StoreFormat::kHeadSize));
            StoreError stepError = StoreFormat::unlockHead(head, bytes.size(), password, unlocked, readWhole);
            if (!readWhole) { // a version 1 file is opened whole, as above
                if (stepError == StoreError::None)
                    stepError = StoreFormat::readFieldList(head, unlocked, stepped, readWhole);
                if (stepError == StoreError::None && readWhole)
                    stepError = StoreFormat::readFieldList(bytes, unlocked, stepped, readWhole);
                if (stepError == StoreError::None)
                    stepError = StoreFormat::checkSeal(bytes, unlocked);
                if (stepError != fieldsError)
                    return fail(failure,
                        QStringLiteral("with %1 opening in steps gives %2 where opening to replace gives %3")
                            .arg(tried, errorName(stepError), errorName(fieldsError)));
                if (stepError == StoreError::None && stepped.fields.size() != fieldsOnly.fields.size())
                    return fail(failure, QStringLiteral("opening in steps gives other fields"));
            }
            if (headerError != StoreError::None && error != headerError)
                return fail(failure,
                    QStringLiteral("with %1 the file gives %2 where its header gives %3")
                        .arg(tried, errorName(error), errorName(headerError)));
            if (headerError == StoreError::None && header.hasPassword() == password.isEmpty()
                && error != StoreError::WrongPassword)
                return fail(failure,
                    QStringLiteral("with %1 a file %2 gives %3")
                        .arg(tried, header.hasPassword() ? "with password" : "without password", errorName(error)));
            if (error != StoreError::None && error != StoreError::Damaged && error != StoreError::WrongPassword
                && error != StoreError::UnsupportedVersion)
                return fail(failure, QStringLiteral("with %1 the file gives %2").arg(tried, errorName(error)));
        }
        return true;
    }

    struct Entry {
        Text section;
        Text key;
        Text value; // what the check writes
    };

    // The settings the program reads and writes, and two plain names sharing one section. Values
    // keep to what the file can hold: no line break, no blank at either end, not in quotes.
    const QList<Entry>& profileEntries()
    {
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
        qsizetype covered = 0;
        for (qsizetype i = 0; i < views.size(); ++i) {
            if (views[i].data() != input.data() + covered || covered + views[i].size() > end)
                return fail(failure, QStringLiteral("item %1 does not start where the previous one ended").arg(i));
            covered += views[i].size();
            const bool last = i + 1 == views.size();
            if (!last || covered < end) {
                if (end - covered < 2 || input.sliced(covered, 2) != QByteArrayView("--"))
                    return fail(failure, QStringLiteral("item %1 is not followed by a separator").arg(i));
                covered += 2;
            }
        }
        if (covered != end)
            return fail(failure, QStringLiteral("items cover %1 bytes of %2").arg(covered).arg(end));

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
        if (rows > 0) {
            QVector<ExchangeFormat::Row> table(rows);
            for (qsizetype i = 0; i < rows * ExchangeFormat::itemsPerRow; ++i)
                table[i / ExchangeFormat::itemsPerRow][size_t(i % ExchangeFormat::itemsPerRow)] = items[i];
            const Text built = ExchangeFormat::build(table);
            const QByteArrayView lastItem = views[rows * ExchangeFormat::itemsPerRow - 1];
            const qsizetype lastEnd = lastItem.data() + lastItem.size() - input.data();
            Text source = input.first(qMin(lastEnd + 2, end)).toByteArray();
            if (lastEnd == end)
                source += "--";
            if (built != source)
                return fail(
                    failure, QStringLiteral("build of %1 rows differs from the bytes they were split from").arg(rows));
        }
        // The check before an export is right about every item, and the whole input as one cell: it
        // comes back between two others exactly when the check says so.
        QList<QByteArrayView> cells = views;
        cells.append(input);
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const Text cell = cells[i].toByteArray();
            const QList<Text> back
                = ExchangeFormat::split(ExchangeFormat::build({ { "x", cell, "y", "", "", "", "", "" } }));
            const bool cameBack = back.size() == 8 && back[0] == "x" && back[1] == cell && back[2] == "y";
            if (cameBack != ExchangeFormat::survivesRoundTrip(cell))
                return fail(failure,
                    QStringLiteral("cell %1 comes back: %2, the check says %3").arg(i).arg(cameBack).arg(!cameBack));
        }

        // Behind a byte order mark the bytes are decoded; without one they are split as they are.
        const QByteArrayView marks[] = { "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF" };
        bool marked = false;
        for (const QByteArrayView mark : marks) {
            ExchangeFormat::splitViews(ExchangeFormat::toGbkText(mark.toByteArray() + owned));
            marked = marked || owned.startsWith(mark);
        }
        if (!marked && ExchangeFormat::toGbkText(owned) != owned)
            return fail(failure, QStringLiteral("bytes without a byte order mark changed before the split"));
        return true;
    }

    bool storeFile(QByteArrayView input, QString* failure)
    {
        const QByteArray bytes = unowned(input);
        if (!checkStoreFile(bytes, failure))
            return false;
        // With its checksum made right, a changed file gets past the first refusal to the checks
        // behind it: flags, key derivation parameters, the key check, the seal.
        if (bytes.size() >= StoreFormat::kHeaderSize) {
            QByteArray repaired = input.toByteArray();
            writeChecksum(repaired);
            if (!checkStoreFile(repaired, failure))
                return false;
        }

        // The body decoder is what lies behind the seal, out of the fuzzer's reach through the file.
        StoreContents contents;
        if (!StoreFormat::decodeBody(bytes, contents))
            return true;
        if (!StoreFormat::validFields(contents.fields))
            return fail(failure, QStringLiteral("a body accepted with invalid fields"));
        for (const StoreRecord& record : contents.records) {
            if (record.values.size() != contents.fields.size())
                return fail(failure,
                    QStringLiteral("a record with %1 values for %2 fields")
                        .arg(record.values.size())
                        .arg(contents.fields.size()));
            for (qsizetype i = 0; i < record.values.size(); ++i) {
                if (record.values[i].size() > contents.fields[i].maxLength)
                    return fail(failure, QStringLiteral("a value longer than its field"));
            }
        }
        // One body, one encoding: what was accepted is written back byte for byte.
        if (StoreFormat::encodeBody(contents) != bytes)
            return fail(failure, QStringLiteral("the accepted body encodes to other bytes"));
        QByteArray file;
        if (!StoreFormat::encode(contents, {}, file))
            return fail(failure, QStringLiteral("an accepted body cannot be sealed again"));
        StoreContents reopened;
        const StoreError error = StoreFormat::decode(file, {}, reopened);
        if (error != StoreError::None)
            return fail(failure, QStringLiteral("a store sealed from an accepted body gives %1").arg(errorName(error)));
        if (StoreFormat::encodeBody(reopened) != bytes)
            return fail(failure, QStringLiteral("a store sealed from an accepted body reopens with other contents"));
        return true;
    }

    bool profileFile(QByteArrayView input, QString* failure)
    {
        const QByteArray bytes = unowned(input);
        const QList<Entry>& entries = profileEntries();
        QList<Text> before;
        for (const Entry& entry : entries)
            before.append(ProfileFile::readKeyFromBytes(bytes, entry.section, entry.key));

        for (qsizetype i = 0; i < entries.size(); ++i) {
            const Entry& written = entries[i];
            const QByteArray after = ProfileFile::writeKeyToBytes(bytes, written.section, written.key, written.value);
            for (qsizetype j = 0; j < entries.size(); ++j) {
                const Text expected = i == j ? written.value : before[j];
                const Text read = ProfileFile::readKeyFromBytes(after, entries[j].section, entries[j].key);
                if (read != expected)
                    return fail(failure,
                        QStringLiteral("after writing [%1] %2 the value of [%3] %4 is %5, not %6")
                            .arg(hex(written.section), hex(written.key), hex(entries[j].section), hex(entries[j].key),
                                hex(read), hex(expected)));
            }
            if (ProfileFile::writeKeyToBytes(after, written.section, written.key, written.value) != after)
                return fail(failure,
                    QStringLiteral("writing [%1] %2 a second time changes the file")
                        .arg(hex(written.section), hex(written.key)));
        }
        return true;
    }

    int run(Check check, const std::uint8_t* data, std::size_t size)
    {
        QString failure;
        if (!check(QByteArrayView(data, qsizetype(size)), &failure)) {
            std::fprintf(stderr, "broken rule: %s\n", qPrintable(failure));
            std::abort();
        }
        return 0;
    }
} // namespace FuzzChecks
