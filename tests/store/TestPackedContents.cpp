/*
 * Tests PackedContents, which holds records as views into shared buffers, against StoreContents,
 * plain lists of records, and the RecordStore and RecordBook built on them. Most tests change both
 * kinds the same way and require sameContents to hold and StoreFormat::encodeBody to give equal
 * bytes, so the plain model is the reference. Others feed randomly damaged bodies to both
 * decoders, compare bulk appends with single writes, roll back transactions, watch
 * StoreFormat::write hand a file over in parts and stop at a refused one, and check that decoding
 * leaves values in the buffer read from disk.
 */
#include "book/RecordBook.h"
#include "store/RecordStore.h"
#include "store/StoreFiles.h"
#include "store/StoreFormat.h"
#include "text/Gbk.h"
#include "ui/RecordTableModel.h"

#include "support/StoreFixtures.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

// Lets StoreError and StoreContents be QTest data columns and QFETCH targets.
Q_DECLARE_METATYPE(StoreError)
Q_DECLARE_METATYPE(StoreContents)

namespace
{
    // Every field here gets the same type value; only name and length limit vary.
    FieldDescription field(const Text& name, int maxLength)
    {
        FieldDescription f;
        f.name = name;
        f.type = 10;
        f.maxLength = maxLength;
        return f;
    }

    StoreRecord record(const QList<Text>& values, bool deleted = false)
    {
        StoreRecord r;
        r.values = values;
        r.deleted = deleted;
        return r;
    }

    // Gives the packed form of plain contents by appending each record's values and deleted mark,
    // so both can be compared after the same changes.
    PackedContents packed(const StoreContents& contents)
    {
        PackedContents p;
        p.fields = contents.fields;
        for (const StoreRecord& r : contents.records) {
            QVector<QByteArrayView> views(r.values.begin(), r.values.end());
            p.append(views.constData(), int(views.size()), r.deleted);
        }
        return p;
    }

    // Every value of the packed contents against the plain ones, record by record.
    bool sameContents(const PackedContents& p, const StoreContents& c, QString* difference)
    {
        // Counts are checked first so the loops below can index every record and field on both
        // sides.
        if (p.fields.size() != c.fields.size() || p.recordCount() != c.records.size()) {
            *difference = QStringLiteral("%1 records, expected %2").arg(p.recordCount()).arg(c.records.size());
            return false;
        }
        for (int r = 0; r < p.recordCount(); ++r) {
            if (p.isDeleted(r) != c.records.at(r).deleted) {
                *difference = QStringLiteral("record %1: deleted mark").arg(r);
                return false;
            }
            for (int f = 0; f < p.fieldCount(); ++f) {
                // Values compare as bytes, so an embedded zero byte or an empty value must match
                // exactly; the hex output keeps such bytes visible.
                if (p.value(r, f) != QByteArrayView(c.records.at(r).values.at(f))) {
                    *difference = QStringLiteral("record %1 field %2: \"%3\", expected \"%4\"")
                                      .arg(r)
                                      .arg(f)
                                      .arg(QString::fromLatin1(p.value(r, f).toByteArray().toHex()))
                                      .arg(QString::fromLatin1(c.records.at(r).values.at(f).toHex()));
                    return false;
                }
            }
        }
        return true;
    }

    // The book's field names, encoded to GBK when a store is built; the order rows index this
    // table.
    const char* const kBookFields[RecordBook::FieldCount]
        = { "账号类别", "账号", "密码", "绑定手机号", "绑定邮箱", "防沉迷身份证", "防沉迷姓名", "网址" };
} // namespace

class TestPackedContents : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Sets libsodium's minimum key derivation cost for every store these tests write with a
        // password.
        RecordStore::setKdfCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    }

    void bodyBytesMatchPlainContents_data()
    {
        QTest::addColumn<StoreContents>("contents");

        StoreContents none;
        none.fields = { field("a", 4) };
        QTest::newRow("no records") << none;

        // Covers a GBK field name, a zero byte inside a value, a value at the full 1024-byte
        // limit, a deleted record and an all-empty record.
        StoreContents mixed;
        mixed.fields = { field("a", 4), field("B", 3), field(Gbk::encode(QStringLiteral("密码")), 1024) };
        mixed.records = {
            record({ "ab", "c", Gbk::encode(QStringLiteral("张三")) }),
            record({ "", "xyz", Text(1024, 'p') }, true),
            record({ Text("a\0b", 3), "", "" }),
            record({ "", "", "" }),
        };
        QTest::newRow("values, deleted marks, zero bytes, full lengths") << mixed;

        StoreContents empties;
        empties.fields = { field("only", 8) };
        // Record i holds its number only when i is a multiple of 7 and is deleted when a multiple
        // of 5; record 0 is both, record 7 has "7" and is kept.
        for (int i = 0; i < 300; ++i) {
            empties.records.append(record({ i % 7 == 0 ? Text::number(i) : Text() }, i % 5 == 0));
        }
        QTest::newRow("many records, mostly empty") << empties;
    }

    // Both kinds of contents write the same bytes, and either decoder reads them back alike.
    void bodyBytesMatchPlainContents()
    {
        QFETCH(StoreContents, contents);
        const QByteArray body = StoreFormat::encodeBody(contents);
        // Both encoders must give the same body bytes.
        QCOMPARE(StoreFormat::encodeBody(packed(contents)), body);

        PackedContents decoded;
        QVERIFY(StoreFormat::decodeBody(body, decoded));
        QString difference;
        QVERIFY2(sameContents(decoded, contents, &difference), qPrintable(difference));
        // Re-encoding what was decoded gives back the body unchanged.
        QCOMPARE(StoreFormat::encodeBody(decoded), body);

        QByteArray file;
        // The full file path: encode with password "pw", then decode into both kinds of contents.
        QVERIFY(StoreFormat::encode(decoded, "pw", file));
        PackedContents opened;
        QCOMPARE(StoreFormat::decode(file, "pw", opened), StoreError::None);
        QVERIFY2(sameContents(opened, contents, &difference), qPrintable(difference));
        StoreContents plain;
        QCOMPARE(StoreFormat::decode(file, "pw", plain), StoreError::None);
        QCOMPARE(StoreFormat::encodeBody(plain), body);
    }

    // Damaged bodies: whatever the decoder takes keeps every rule and is written back byte for byte.
    void changedBodiesKeepTheRules()
    {
        StoreContents contents;
        contents.fields = { field("a", 4), field("b", 3) };
        contents.records = { record({ "ab", "c" }), record({ "", "xyz" }, true), record({ "abcd", "" }) };
        const QByteArray body = StoreFormat::encodeBody(contents);
        // A fixed seed makes the 4000 changed bodies the same on every run.
        QRandomGenerator random(8164);
        int accepted = 0;
        for (int round = 0; round < 4000; ++round) {
            QByteArray sample = body;
            StoreFixtures::mutateOnce(sample, random);
            PackedContents out;
            StoreContents plain;
            const bool ok = StoreFormat::decodeBody(sample, out);
            // Both decoders must accept or refuse the same bytes.
            QCOMPARE(StoreFormat::decodeBody(sample, plain), ok);
            if (!ok) {
                continue;
            }
            ++accepted;
            // Anything accepted has valid fields and no value longer than its field's limit.
            QVERIFY(StoreFormat::validFields(out.fields));
            for (int r = 0; r < out.recordCount(); ++r) {
                for (int f = 0; f < out.fieldCount(); ++f) {
                    QVERIFY(out.value(r, f).size() <= out.fields.at(f).maxLength);
                }
            }
            QString difference;
            QVERIFY2(sameContents(out, plain, &difference), qPrintable(difference));
            // An accepted body re-encodes to exactly the changed bytes, so decoding keeps
            // everything.
            QCOMPARE(StoreFormat::encodeBody(out), sample);
        }
        // Without an accepted sample the checks after decoding would never have run.
        QVERIFY(accepted > 0);
    }

    void changesMatchPlainModel_data()
    {
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<int>("rounds");

        QTest::newRow("short fields") << 8 << 3000;
        // Long values overwritten many times leave enough dead bytes to be compacted.
        QTest::newRow("long fields, compaction") << 1024 << 6000;
    }

    // Random writes, appends, deletions and copies against plain contents changed the same way.
    void changesMatchPlainModel()
    {
        QFETCH(int, maxLength);
        QFETCH(int, rounds);
        StoreContents model;
        model.fields = { field("a", maxLength), field("b", maxLength), field("c", 3) };
        PackedContents p;
        p.fields = model.fields;
        QRandomGenerator random(4711);
        PackedContents snapshot;
        StoreContents snapshotModel;
        for (int round = 0; round < rounds; ++round) {
            // Lengths run from 0 to maxLength + 7, so some values exceed the limit and must be
            // cut.
            const Text value(random.bounded(0, maxLength + 8), char('a' + random.bounded(26)));
            // 0 appends, 1 appends a blank, 2 takes a snapshot, 3 on every seventh round checks a
            // purge, and every other value writes one field.
            const int action = random.bounded(20);
            // An empty model always gets an append, so the write branch has a record to pick.
            if (action == 0 || model.records.isEmpty()) {
                const Text number = Text::number(round);
                const QByteArrayView views[] = { value, number };
                // Only two views are given for three fields: the third stays empty and over-long
                // values are cut, as the model mirrors with left(maxLength).
                p.append(views, 2);
                model.records.append(record({ value.left(maxLength), number.left(maxLength), "" }));
            } else if (action == 1) {
                p.appendBlank();
                model.records.append(record({ "", "", "" }));
            } else if (action == 2) {
                snapshot = p; // shares the buffers until one side changes
                // The snapshot is checked at the end, so later changes to p must not reach it.
                snapshotModel = model;
            } else if (action == 3 && round % 7 == 0) {
                // The purge runs on copies with random deleted marks; p and the model keep their
                // records.
                StoreContents marked = model;
                for (StoreRecord& rec : marked.records) {
                    rec.deleted = random.bounded(4) == 0;
                }
                PackedContents purged = packed(marked);
                purged.removeDeleted();
                marked.records.removeIf([](const StoreRecord& rec) { return rec.deleted; });
                QString difference;
                QVERIFY2(sameContents(purged, marked, &difference), qPrintable(difference));
            } else {
                const int r = random.bounded(int(model.records.size()));
                const int f = random.bounded(3);
                p.setValue(r, f, value);
                // Field c has a limit of 3, so writes to it are cut to 3 bytes.
                model.records[r].values[f] = value.left(model.fields.at(f).maxLength);
            }
        }
        QString difference;
        QVERIFY2(sameContents(p, model, &difference), qPrintable(difference));
        QVERIFY2(sameContents(snapshot, snapshotModel, &difference), qPrintable(difference));
        QCOMPARE(StoreFormat::encodeBody(p), StoreFormat::encodeBody(model));

        // Marking and purging everything leaves no records and the body of the bare fields.
        p.markAllDeleted();
        p.removeDeleted();
        QCOMPARE(p.recordCount(), 0);
        QCOMPARE(StoreFormat::encodeBody(p), StoreFormat::encodeBody(StoreContents { model.fields, {} }));
    }

    void everyChangeKeepsTheBody_data()
    {
        QTest::addColumn<QByteArray>("steps");
        // Starting from a decoded body (d) or empty contents, each letter one change:
        // a append, b blank record, s same-length write, w shorter write, l longer write, e empty write,
        // m mark all deleted, p purge, k copy taken before the next change, c clear.
        QTest::newRow("decoded, then appended") << QByteArray("daab");
        QTest::newRow("decoded, same-length write, append") << QByteArray("dsa");
        QTest::newRow("decoded, shorter write, append") << QByteArray("dwa");
        QTest::newRow("decoded, longer write, append") << QByteArray("dla");
        QTest::newRow("decoded, emptied value") << QByteArray("dea");
        QTest::newRow("decoded, marked, appended, purged") << QByteArray("dmap");
        // k takes a copy just before each append, so the appends must not reach it.
        QTest::newRow("decoded, copy shared while appending") << QByteArray("dkaka");
        QTest::newRow("appended, cleared, appended") << QByteArray("aacab");
        QTest::newRow("marked and purged, then appended") << QByteArray("aampa");
        QTest::newRow("blank records only") << QByteArray("bbb");
    }

    // Records are kept in the body's layout while changes allow: the bytes written after every change
    // are those of plain contents changed the same way.
    void everyChangeKeepsTheBody()
    {
        QFETCH(QByteArray, steps);
        StoreContents model;
        model.fields = { field("a", 6), field(Gbk::encode(QStringLiteral("密码")), 6) };
        PackedContents p;
        p.fields = model.fields;
        PackedContents copy;
        StoreContents copyModel;
        int round = 0;
        for (const char step : steps) {
            ++round;
            // Each step gets its own value: round 2 writes "2222".
            const Text value = Text::number(round * 1111);
            switch (step) {
            case 'd':
                model.records = { record({ "ab", "cde" }), record({ "", "x" }, true), record({ "fgh", "" }) };
                // p is replaced by decoding the model's body, so later steps change decoded
                // records.
                QVERIFY(StoreFormat::decodeBody(StoreFormat::encodeBody(model), p));
                break;
            case 'a': {
                const QByteArrayView views[] = { value, "z" };
                p.append(views, 2);
                model.records.append(record({ value, "z" }));
                break;
            }
            case 'b':
                p.appendBlank();
                model.records.append(record({ "", "" }));
                break;
            case 's':
            case 'w':
            case 'l':
            case 'e': {
                // After d, old is "ab": s writes "SS", w "a", l "abLL" and e an empty value, all
                // within the limit of 6.
                const Text old = model.records.at(0).values.at(0);
                const Text written = step == 's' ? Text(old.size(), 'S')
                    : step == 'w'                ? old.left(1)
                    : step == 'l'                ? old + "LL"
                                                 : Text();
                p.setValue(0, 0, written);
                model.records[0].values[0] = written;
                break;
            }
            case 'm':
                p.markAllDeleted();
                for (StoreRecord& r : model.records) {
                    r.deleted = true;
                }
                break;
            case 'p':
                p.removeDeleted();
                model.records.removeIf([](const StoreRecord& r) { return r.deleted; });
                break;
            case 'k':
                copy = p;
                copyModel = model;
                break;
            case 'c':
                p.clear();
                model.records.clear();
                break;
            }
            // Checked after every step, not only at the end.
            QCOMPARE(StoreFormat::encodeBody(p), StoreFormat::encodeBody(model));
            QString difference;
            QVERIFY2(sameContents(p, model, &difference), qPrintable(difference));
        }
        // Rows without k compare two empty contents.
        QCOMPARE(StoreFormat::encodeBody(copy), StoreFormat::encodeBody(copyModel));
    }

    // A value given from the store's own bytes may be written back into it.
    void writingItsOwnBytes()
    {
        // Values passed to setValue here are views into p's own storage.
        PackedContents p;
        p.fields = { field("a", 1024), field("b", 1024) };
        const Text long1(600, 'x');
        const QByteArrayView views[] = { long1, "short" };
        p.append(views, 2);
        p.setValue(0, 1, p.value(0, 0)); // longer: appended from its own buffer
        QCOMPARE(p.value(0, 1), QByteArrayView(long1));
        p.setValue(0, 0, p.value(0, 0).sliced(100, 50)); // shorter: moved in place
        QCOMPARE(p.value(0, 0), QByteArrayView(long1).sliced(100, 50));
        // The in-place move in field 0 left field 1 as it was.
        QCOMPARE(p.value(0, 1), QByteArrayView(long1));
    }

    void appendRecordAsSeparateWrites_data()
    {
        QTest::addColumn<QList<Text>>("values");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("all fields") << QList<Text> { "one", "two", "three" } << true;
        QTest::newRow("fewer values") << QList<Text> { "one" } << true;
        QTest::newRow("none") << QList<Text> {} << true;
        // Field One keeps 20 of the 30 bytes; the five GBK characters take two bytes each, so
        // field two's limit of 5 ends inside the third; both paths must cut alike.
        QTest::newRow("cut to the longest field, inside a GBK character")
            << QList<Text> { Text(30, 'a'), Gbk::encode(QStringLiteral("一二三四五")), "" } << true;
        QTest::newRow("zero byte kept in the file") << QList<Text> { Text("ab\0cd", 5), "", "z" } << true;
        // Four values for three fields are refused with NoSuchField and no record is added.
        QTest::newRow("more values than fields") << QList<Text> { "1", "2", "3", "4" } << false;
    }

    // appendRecord leaves the same file contents as addBlankRecord with a writeField per value.
    void appendRecordAsSeparateWrites()
    {
        QFETCH(QList<Text>, values);
        QFETCH(bool, accepted);
        const QVector<FieldDescription> fields = { field("One", 20), field("two", 5), field("x", 1) };
        const QString bulk = m_dir.filePath(QStringLiteral("bulk.edb"));
        const QString single = m_dir.filePath(QStringLiteral("single.edb"));
        RecordStore store;
        for (const QString& file : { bulk, single }) {
            QVERIFY(store.createStore(file, fields));
            // Opened with an empty password.
            QVERIFY(store.openStore(file, QByteArray()));
            QVERIFY(store.addBlankRecord());
            // "one" finds field "One", since field names match without regard to case.
            QVERIFY(store.writeField("one", "first"));
            if (file == bulk) {
                QVector<QByteArrayView> views(values.begin(), values.end());
                QCOMPARE(store.appendRecord({ views.constData(), size_t(views.size()) }), accepted);
                QCOMPARE(store.lastError(), accepted ? StoreError::None : StoreError::NoSuchField);
            } else if (accepted) {
                QVERIFY(store.addBlankRecord());
                for (int f = 0; f < values.size(); ++f) {
                    QVERIFY(store.writeField(fields.at(f).name, values.at(f)));
                }
            }
            if (accepted) {
                // The cursor is on the new record.
                for (int f = 1; f <= fields.size(); ++f) {
                    // Fields are numbered from 1, and the view must agree with the copied read on
                    // each.
                    QCOMPARE(store.readFieldView(f), QByteArrayView(store.readField(f)));
                }
            }
            store.closeStore();
        }
        StoreContents a;
        StoreContents b;
        QCOMPARE(StoreFormat::decode(readBytes(bulk), {}, a), StoreError::None);
        QCOMPARE(StoreFormat::decode(readBytes(single), {}, b), StoreError::None);
        // The first record plus the new one, or the first alone when refused.
        QCOMPARE(a.records.size(), accepted ? 2 : 1);
        QCOMPARE(StoreFormat::encodeBody(a), StoreFormat::encodeBody(b));
    }

    void readFieldView_data()
    {
        QTest::addColumn<Text>("stored");
        QTest::addColumn<int>("number");
        QTest::addColumn<Text>("read");
        QTest::addColumn<StoreError>("error");

        QTest::newRow("whole value") << Text("abc") << 1 << Text("abc") << StoreError::None;
        // Reads stop at the first zero byte, so a value starting with one reads as empty.
        QTest::newRow("up to a zero byte") << Text("ab\0c", 4) << 1 << Text("ab") << StoreError::None;
        QTest::newRow("zero byte first") << Text("\0abc", 4) << 1 << Text() << StoreError::None;
        QTest::newRow("other field empty") << Text("abc") << 2 << Text() << StoreError::None;
        // Numbers outside 1 to the field count read empty with NoSuchField.
        QTest::newRow("field 0") << Text("abc") << 0 << Text() << StoreError::NoSuchField;
        QTest::newRow("past the fields") << Text("abc") << 3 << Text() << StoreError::NoSuchField;
    }

    void readFieldView()
    {
        QFETCH(Text, stored);
        QFETCH(int, number);
        QFETCH(Text, read);
        QFETCH(StoreError, error);
        const QString file = m_dir.filePath(QStringLiteral("view.edb"));
        RecordStore store;
        QVERIFY(store.createStore(file, { field("a", 20), field("b", 20) }));
        QVERIFY(store.openStore(file, QByteArray()));
        QVERIFY(store.addBlankRecord());
        QVERIFY(store.writeField("a", stored));
        store.closeStore();
        // Reopening makes the read come from the file, not the state left by the write.
        QVERIFY(store.openStore(file, QByteArray()));
        QCOMPARE(store.readFieldView(number), QByteArrayView(read));
        QCOMPARE(store.lastError(), error);
        QCOMPARE(store.readField(number), read);
        // Skipping the only record leaves the cursor past the last, where views are empty.
        QVERIFY(store.skipRecord());
        QCOMPARE(store.readFieldView(number), QByteArrayView()); // past the last record
        QCOMPARE(store.lastError(), error);
        store.closeStore();
        // Once the store is closed, reads report NoCurrentStore.
        QCOMPARE(store.readFieldView(1), QByteArrayView());
        QCOMPARE(store.lastError(), StoreError::NoCurrentStore);
    }

    void fieldNumber()
    {
        RecordStore store;
        // Without an open store fieldNumber gives 0 and NoCurrentStore.
        QCOMPARE(store.fieldNumber("a"), 0);
        QCOMPARE(store.lastError(), StoreError::NoCurrentStore);
        const QString file = m_dir.filePath(QStringLiteral("numbers.edb"));
        const Text gbk = Gbk::encode(QStringLiteral("密码"));
        QVERIFY(store.createStore(file, { field("Name", 20), field(gbk, 20), field("b", 20) }));
        QVERIFY(store.openStore(file, QByteArray()));
        QCOMPARE(store.fieldNumber("nAME"), 1);
        QCOMPARE(store.fieldNumber(gbk), 2);
        QCOMPARE(store.fieldNumber("B"), 3);
        QCOMPARE(store.lastError(), StoreError::None);
        // A prefix of a name is no match: 0 with NoSuchField.
        QCOMPARE(store.fieldNumber("Nam"), 0);
        QCOMPARE(store.lastError(), StoreError::NoSuchField);
        store.closeStore();
    }

    // A rolled back or failed transaction of bulk appends leaves the store and its file as they were.
    void rollbackAfterBulkChanges()
    {
        const QString file = m_dir.filePath(QStringLiteral("rollback.edb"));
        RecordStore store;
        QVERIFY(store.createStore(file, { field("a", 20), field("b", 20) }));
        QVERIFY(store.openStore(file, QByteArray()));
        const QByteArrayView first[] = { "keep", "this" };
        QVERIFY(store.appendRecord(first));
        // The file as it stood before the transaction.
        const QByteArray before = readBytes(file);

        QVERIFY(store.beginTransaction());
        QVERIFY(store.deleteAllRecords() && store.purgeDeleted());
        for (int i = 0; i < 50; ++i) {
            const Text v = Text::number(i);
            const QByteArrayView views[] = { v, v };
            QVERIFY(store.appendRecord(views));
        }
        // 50, not 51, shows the purge inside the transaction removed the first record.
        QCOMPARE(store.recordCount(), 50);
        store.rollbackTransaction();
        // The file bytes are as they were before beginTransaction.
        QCOMPARE(readBytes(file), before);
        QCOMPARE(store.recordCount(), 1);
        store.closeStore();
        QVERIFY(store.openStore(file, QByteArray()));
        QCOMPARE(store.readField(1), Text("keep"));
        QCOMPARE(store.readField(2), Text("this"));
        // In-place shorter writes inside a transaction do not reach the copy kept for rollback.
        QVERIFY(store.beginTransaction());
        QVERIFY(store.writeField("a", "k"));
        QCOMPARE(store.readField(1), Text("k"));
        store.rollbackTransaction();
        QCOMPARE(store.readField(1), Text("keep"));
        store.closeStore();
    }

    // A written file reaches the disk part after part, in order, and opens as the contents it was
    // made from; a part the disk refuses ends the writing.
    void writeHandsTheFileOverInParts_data()
    {
        // refusedCall counts sink calls from 1; -1 is replaced by the full write's call count,
        // refusing the last one.
        QTest::addColumn<int>("refusedCall"); // 0: none
        QTest::newRow("all parts taken") << 0;
        QTest::newRow("header refused") << 1;
        QTest::newRow("second part refused") << 3;
        QTest::newRow("tag refused") << -1; // the last call
    }
    void writeHandsTheFileOverInParts()
    {
        QFETCH(int, refusedCall);
        PackedContents contents;
        contents.fields = { field("a", 1024), field("b", 1024) };
        const Text big(1000, 'v');
        // 3000 records of about 1000 bytes each make about 3 MB.
        for (int r = 0; r < 3000; ++r) { // about 3 MB: several parts
            const Text number = Text::number(r);
            const QByteArrayView values[] = { big, number };
            contents.append(values, 2);
        }
        QByteArray file;
        QList<qsizetype> sizes;
        // Each sink records every size and refuses the call whose number equals refused; with 0
        // none is refused, as sizes has at least one entry when compared.
        const auto sink = [&](int refused) {
            return [&, refused](const char* data, qsizetype size) {
                sizes.append(size);
                if (int(sizes.size()) == refused) {
                    return false;
                }
                file.append(data, size);
                return true;
            };
        };
        QVERIFY(StoreFormat::write(contents, "pw", nullptr, sink(0)));
        // More than four calls, the first being exactly the header.
        QVERIFY(sizes.size() > 4);
        QCOMPARE(sizes.first(), qsizetype(StoreFormat::kHeaderSize));
        PackedContents read;
        QCOMPARE(StoreFormat::decode(file, "pw", read), StoreError::None);
        QCOMPARE(read.recordCount(), 3000);
        QCOMPARE(read.value(2999, 1), QByteArrayView("2999"));
        if (refusedCall == 0) {
            return;
        }
        const int calls = int(sizes.size());
        // If the full write took N calls, -1 refuses call N.
        const int refused = refusedCall < 0 ? calls : refusedCall;
        sizes.clear();
        file.clear();
        QVERIFY(!StoreFormat::write(contents, "pw", nullptr, sink(refused)));
        // Writing ends at the refused call: no call follows it.
        QCOMPARE(int(sizes.size()), refused); // nothing is handed over after a refusal
    }

    // A file is opened where it lies: its values stay in the buffer read from disk, so that no second
    // clear copy of them is made, nor left behind unwiped.
    void decodeOpensInPlace_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::newRow("password") << QByteArray("pw");
        QTest::newRow("no password") << QByteArray();
    }
    void decodeOpensInPlace()
    {
        QFETCH(QByteArray, password);
        // The data tag goes into the name so the two rows use different files.
        const QString file = m_dir.filePath(QStringLiteral("in place %1.edb").arg(QTest::currentDataTag()));
        RecordStore store;
        StoreFixtures::makeStore(store, file, { "first value", "second value" }, password);
        QByteArray bytes = readBytes(file);
        // Bounds of the buffer handed to decode, kept before the move.
        const char* const begin = bytes.constData();
        const char* const end = begin + bytes.size();
        PackedContents contents;
        QCOMPARE(StoreFormat::decode(std::move(bytes), password, contents), StoreError::None);
        QCOMPARE(contents.recordCount(), 2);
        for (int r = 0; r < 2; ++r) {
            const QByteArrayView value = contents.value(r, 0);
            // Each value lies inside the buffer decode was given.
            QVERIFY(value.data() >= begin && value.data() + value.size() <= end);
        }
        QCOMPARE(contents.value(1, 0), QByteArrayView("second value"));
    }

    void bookSaveAndLoad_data()
    {
        QTest::addColumn<QList<int>>("order"); // the store's fields as indexes of the book's
        QTest::addColumn<bool>("saved");

        QTest::newRow("book order") << QList<int> { 0, 1, 2, 3, 4, 5, 6, 7 } << true;
        QTest::newRow("other order") << QList<int> { 7, 2, 0, 6, 1, 5, 3, 4 } << true;
        // A store missing one book field cannot take the save.
        QTest::newRow("field missing") << QList<int> { 0, 1, 2, 3, 4, 5, 6 } << false;
    }

    // The book saves by field name wherever the store keeps each field, and loads by number.
    void bookSaveAndLoad()
    {
        QFETCH(QList<int>, order);
        QFETCH(bool, saved);
        QTemporaryDir dir;
        RecordStore store;
        const Text account = "reader";
        const QByteArray password = "secret";
        const QString file = StoreFiles::personalStorePath(dir.path(), account);
        QVector<FieldDescription> fields;
        for (int i : order) {
            fields.append(field(Gbk::encode(QString::fromUtf8(kBookFields[i])), 1024));
        }
        QVERIFY(store.createStore(file, fields));
        QVERIFY(store.openStore(file, QByteArray()));
        // The password is set after creating, so the saved file is encrypted with it.
        QVERIFY(store.setStorePassword(password));
        store.closeStore();
        // Kept to show a refused save leaves the file unchanged.
        const QByteArray before = readBytes(file);

        RecordTableModel table;
        std::array<Text, RecordBook::FieldCount> row;
        for (int r = 0; r < 3; ++r) {
            for (int f = 0; f < RecordBook::FieldCount; ++f) {
                // Row 1 is all empty; others hold "row:field", so row 2 field 3 is "2:3".
                row[size_t(f)] = r == 1 ? Text() : Text::number(r) + ':' + Text::number(f);
            }
            RecordBook::appendRecord(table, row, nullptr);
        }
        table.flushDeferred();
        const RecordBook::StoreAccess access { store, dir.path(), account, password };
        QString error;
        QCOMPARE(RecordBook::saveRecordBook(access, table, &error), saved);
        // The store is closed after saving, whether or not the save succeeded.
        QVERIFY(!store.hasCurrentStore());
        if (!saved) {
            QCOMPARE(readBytes(file), before);
            // The error text carries the NoSuchField message.
            QVERIFY(error.contains(RecordStore::errorString(StoreError::NoSuchField)));
            return;
        }
        // In the file each value sits in its named field.
        QVERIFY(store.openStore(file, password));
        QCOMPARE(store.recordCount(), 3);
        for (int s = 0; s < order.size(); ++s) {
            // Field s + 1 of the first record holds the book value named there: in other order,
            // field 1 holds "0:7".
            QCOMPARE(store.readField(s + 1), Text("0:") + Text::number(order.at(s)));
        }
        store.closeStore();

        RecordTableModel loaded;
        QList<Text> hidden;
        QVERIFY(RecordBook::loadRecordBook(access, loaded, hidden, true, &error));
        QCOMPARE(loaded.recordRowCount(), 3);
        QCOMPARE(hidden.size(), 3);
        // The password column shows the mask; the passwords come back in hidden, one per record.
        QCOMPARE(loaded.cellText(1, RecordBook::PasswordColumn), RecordBook::passwordMask());
        for (int s = 0; s < order.size(); ++s) {
            // Loading goes by number: table column s + 2 gets store field s + 1 whatever its name;
            // table row 2, from the empty record, stays empty.
            const int column = s + 2;
            const Text expected = Text("0:") + Text::number(order.at(s));
            QCOMPARE(column == RecordBook::PasswordColumn ? hidden.at(0) : loaded.cellText(1, column), expected);
            QCOMPARE(column == RecordBook::PasswordColumn ? hidden.at(1) : loaded.cellText(2, column), Text());
        }
    }
};

QTEST_GUILESS_MAIN(TestPackedContents)
#include "TestPackedContents.moc"
