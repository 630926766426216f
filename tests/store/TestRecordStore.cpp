/*
 * Exercises RecordStore through data-driven Qt Test slots. Each test creates store files in one
 * temporary folder shared by the whole test object, reopens them, and checks createStore,
 * openStore, the record cursor, field reads and writes, deletion, passwords and transactions.
 * initTestCase lowers the key-derivation cost to the libsodium minimum before any store is made,
 * so password-protected files stay cheap to create and open. StoreFixtures helpers build field
 * lists and stores, and readBytes compares a file's bytes before and after a call to prove it was
 * or was not touched.
 */
#include "store/RecordStore.h"
#include "store/StoreFormat.h"

#include "support/Bytes.h"
#include "support/StoreFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

// Registers StoreError as a metatype so it can serve as a QTest data column and be compared with
// QCOMPARE.
Q_DECLARE_METATYPE(StoreError)

using namespace StoreFixtures;

namespace
{
    // Keeps field order, so a whole stored field list compares against an expected list in one
    // QCOMPARE; an empty vector gives an empty list.
    QList<Text> names(const QVector<FieldDescription>& fields)
    {
        QList<Text> out;
        for (const FieldDescription& f : fields) {
            out << f.name;
        }
        return out;
    }
} // namespace

class TestRecordStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Joins a name under the shared temporary folder; names may hold a subfolder, as in
    // "dir.x/name", which must exist first.
    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Set once for the whole run: every makeStore or setStorePassword call derives a key, and
        // the minimum limits keep each derivation fast.
        RecordStore::setKdfCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    }

    void fieldListRules_data()
    {
        QTest::addColumn<QVector<FieldDescription>>("fields");
        QTest::addColumn<QList<Text>>("taken"); // empty: createStore fails

        // field(name) takes defaults; the rows below pass a maximum length as the second argument
        // and a type as the third.
        QTest::newRow("one field") << QVector<FieldDescription> { field("a") } << QList<Text> { "a" };
        QTest::newRow("name of 16 bytes")
            << QVector<FieldDescription> { field(Text(16, 'n')) } << QList<Text> { Text(16, 'n') };
        // The bad name is in the second entry, so every entry before the list's end is checked,
        // not only the first.
        QTest::newRow("name of 17 bytes")
            << QVector<FieldDescription> { field("a"), field(Text(17, 'n')) } << QList<Text> {};
        QTest::newRow("empty list") << QVector<FieldDescription> {} << QList<Text> {};
        QTest::newRow("first unnamed") << QVector<FieldDescription> { field(""), field("a") } << QList<Text> {};
        // The field named "c" is dropped from the stored list because the list ends at the first
        // empty name.
        QTest::newRow("ends at first unnamed")
            << QVector<FieldDescription> { field("a"), field("b"), field(""), field("c") } << QList<Text> { "a", "b" };
        // Type 0 and a duplicate "a" would each be refused, but both sit after the unnamed entry
        // that ends the list.
        QTest::newRow("entries after the end are not checked")
            << QVector<FieldDescription> { field("a"), field("", 20, 0), field("a", 0, 3) } << QList<Text> { "a" };
        // "Name" and "nAME" clash although a different field lies between them, so duplicates are
        // searched across the whole list.
        QTest::newRow("duplicate ignoring case")
            << QVector<FieldDescription> { field("Name"), field("x"), field("nAME") } << QList<Text> {};
        // Folding bytes above 127 would make these two different Chinese characters equal.
        QTest::newRow("double-byte names not folded") << QVector<FieldDescription> { field("\xc0\xa1"),
            field("\xe0\xa1") } << QList<Text> { "\xc0\xa1", "\xe0\xa1" };
        // Types 0 and 11 are both refused; the rows leave the types between them to other code.
        QTest::newRow("type 0") << QVector<FieldDescription> { field("a", 20, 0) } << QList<Text> {};
        QTest::newRow("type 11") << QVector<FieldDescription> { field("a"), field("b", 20, 11) } << QList<Text> {};
        // These four rows pin the accepted maximum length to 1 through 1024, checking both sides
        // of each bound.
        QTest::newRow("maxLength 0") << QVector<FieldDescription> { field("a", 0) } << QList<Text> {};
        QTest::newRow("maxLength 1") << QVector<FieldDescription> { field("a", 1) } << QList<Text> { "a" };
        QTest::newRow("maxLength 1024") << QVector<FieldDescription> { field("a", 1024) } << QList<Text> { "a" };
        QTest::newRow("maxLength 1025") << QVector<FieldDescription> { field("a", 1025) } << QList<Text> {};
    }
    void fieldListRules()
    {
        QFETCH(QVector<FieldDescription>, fields);
        QFETCH(QList<Text>, taken);
        RecordStore store;
        // The data tag in the file name gives each row its own file, since m_dir is shared by all
        // rows.
        const QString file = path(QStringLiteral("rules %1.edb").arg(QTest::currentDataTag()));
        // createStore succeeds exactly when the row expects a field list to be taken.
        QCOMPARE(store.createStore(file, fields), !taken.isEmpty());
        if (taken.isEmpty()) {
            QCOMPARE(store.lastError(), StoreError::InvalidFields);
            // A refused field list creates no file at all.
            QVERIFY(!QFile::exists(file));
            return;
        }
        // A store made by createStore has no password, so an empty QByteArray opens it.
        QVERIFY(store.openStore(file, QByteArray()));
        QCOMPARE(names(store.fields()), taken);
        // Only the first field's maximum length is compared with what was given.
        QCOMPARE(store.fields().constFirst().maxLength, fields.constFirst().maxLength);
        QCOMPARE(store.recordCount(), 0);
    }

    void createStoreEmptiesExistingFile()
    {
        RecordStore store;
        const QString file = path("refill.edb");
        // makeStore leaves a password-protected store holding two records, so the following
        // createStore must discard both the records and the password.
        makeStore(store, file, { "x", "y" }, "secret");
        // Overwriting needs no password: afterwards an empty one opens the file.
        QVERIFY(store.createStore(file, { field("c") }));
        QVERIFY(store.openStore(file, QByteArray()));
        QCOMPARE(store.recordCount(), 0);
        QCOMPARE(names(store.fields()), QList<Text> { "c" });
        store.closeStore();

        QFile junk(path("junk.edb"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a store");
        junk.close();
        // A file that is not a store is overwritten too, not refused.
        QVERIFY(store.createStore(junk.fileName(), { field("a") }));
        QVERIFY(store.openStore(junk.fileName(), QByteArray()));
        store.closeStore();

        // A refused field list leaves an existing file as it was.
        const QByteArray before = readBytes(file);
        // A maximum length of 2000 is over the 1024 limit, so the call fails before the old file
        // is replaced.
        QVERIFY(!store.createStore(file, { field("a", 2000) }));
        QCOMPARE(readBytes(file), before);
    }

    void extension_data()
    {
        QTest::addColumn<QString>("createPath");
        QTest::addColumn<QString>("openPath");
        QTest::addColumn<QString>("fileName");
        // ".edb" is appended when the file name has no extension, at create and at open alike.
        QTest::newRow("none given") << "plain"
                                    << "plain"
                                    << "plain.edb";
        QTest::newRow("created with, opened without") << "with.edb"
                                                      << "with"
                                                      << "with.edb";
        // A different extension is kept as given, not replaced.
        QTest::newRow("other extension kept") << "other.dat"
                                              << "other.dat"
                                              << "other.dat";
        // The dot in "dir.x" is in a folder name, so the file name still counts as having no
        // extension.
        QTest::newRow("dot in folder name only") << "dir.x/name"
                                                 << "dir.x/name.edb"
                                                 << "dir.x/name.edb";
    }
    void extension()
    {
        QFETCH(QString, createPath);
        QFETCH(QString, openPath);
        QFETCH(QString, fileName);
        // Runs for every row; mkpath also succeeds when the folder already exists.
        QVERIFY(QDir(m_dir.path()).mkpath("dir.x"));
        RecordStore store;
        QVERIFY(store.createStore(path(createPath), { field("a") }));
        QVERIFY(QFile::exists(path(fileName)));
        QVERIFY(store.openStore(path(openPath), QByteArray()));
        // currentPath reports the absolute path with the extension that was added.
        QCOMPARE(store.currentPath(), QFileInfo(path(fileName)).absoluteFilePath());
    }

    void relativePath()
    {
        const QString before = QDir::currentPath();
        // Creating and opening use a bare relative name, resolved against the working directory
        // changed here.
        QVERIFY(QDir::setCurrent(m_dir.path()));
        RecordStore store;
        const bool created = store.createStore("relative", { field("a") });
        const bool opened = store.openStore("relative", QByteArray());
        // Restored before any QVERIFY, because a failing check returns at once and would leave
        // later tests in the wrong working directory.
        QDir::setCurrent(before);
        QVERIFY(created);
        QVERIFY(opened);
        // The stored path is absolute, so it stays right after the working directory changes back.
        QCOMPARE(store.currentPath(), QFileInfo(path("relative.edb")).absoluteFilePath());
    }

    void openWithPassword_data()
    {
        QTest::addColumn<QByteArray>("storePassword");
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<bool>("opens");
        // A store without a password opens only with an empty one; any given password is refused.
        QTest::newRow("no password, empty given") << QByteArray() << QByteArray() << true;
        QTest::newRow("no password, one given") << QByteArray() << QByteArray("x") << false;
        QTest::newRow("password given") << QByteArray("pw 1") << QByteArray("pw 1") << true;
        QTest::newRow("password, empty given") << QByteArray("pw 1") << QByteArray() << false;
        // Passwords compare byte for byte: case, a trailing space and bytes after a zero byte all
        // count.
        QTest::newRow("password in other case") << QByteArray("pw 1") << QByteArray("PW 1") << false;
        QTest::newRow("password with more") << QByteArray("pw 1") << QByteArray("pw 1 ") << false;
        // QByteArray("a\0b", 3) keeps all three bytes; without the length the literal would end at
        // the zero byte.
        QTest::newRow("password with zero byte") << QByteArray("a\0b", 3) << QByteArray("a\0b", 3) << true;
        QTest::newRow("password up to zero byte") << QByteArray("a\0b", 3) << QByteArray("a") << false;
    }
    void openWithPassword()
    {
        QFETCH(QByteArray, storePassword);
        QFETCH(QByteArray, given);
        QFETCH(bool, opens);
        RecordStore store;
        const QString file = path(QStringLiteral("pw %1.edb").arg(QTest::currentDataTag()));
        makeStore(store, file, { "one" }, storePassword);
        QCOMPARE(store.openStore(file, given), opens);
        // A successful open resets lastError to None.
        QCOMPARE(store.lastError(), opens ? StoreError::None : StoreError::WrongPassword);
        QCOMPARE(store.hasCurrentStore(), opens);
        // After a refused open there is no current store, so reading field "a" gives an empty
        // Text.
        QCOMPARE(store.readField("a"), opens ? Text("one") : Text());
    }

    void changeAndRemovePassword()
    {
        RecordStore store;
        const QString file = path("change.edb");
        makeStore(store, file, { "kept" }, "first");
        QVERIFY(store.openStore(file, QByteArray("first")));
        // The password is changed on the open store, which stays current.
        QVERIFY(store.setStorePassword(QByteArray("second")));
        QVERIFY(store.hasCurrentStore());
        store.closeStore();
        // The old password stops working once the new one is set.
        QVERIFY(!store.openStore(file, QByteArray("first")));
        QVERIFY(store.openStore(file, QByteArray("second")));
        // An empty password removes protection: afterwards only an empty one opens the file.
        QVERIFY(store.setStorePassword(QByteArray()));
        store.closeStore();
        QVERIFY(!store.openStore(file, QByteArray("second")));
        QVERIFY(store.openStore(file, QByteArray()));
        // The record written at creation survives both password changes.
        QCOMPARE(store.readField(1), Text("kept"));
    }

    void failedOpenKeepsCurrentStore_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<StoreError>("error");
        QTest::newRow("missing file") << "missing" << QByteArray() << StoreError::Missing;
        // An empty path reports Missing, as an absent file does.
        QTest::newRow("empty path") << "" << QByteArray() << StoreError::Missing;
        QTest::newRow("a folder") << "folder.edb" << QByteArray() << StoreError::Unreadable;
        QTest::newRow("same file") << "current.edb" << QByteArray() << StoreError::AlreadyOpen;
        // AlreadyOpen is found after ".edb" is added, so the bare name matches the open store.
        QTest::newRow("same file without extension") << "current" << QByteArray() << StoreError::AlreadyOpen;
        // A store is never read or written through a symbolic link.
        QTest::newRow("a symbolic link") << "link.edb" << QByteArray() << StoreError::SymbolicLink;
        QTest::newRow("wrong password") << "other.edb" << QByteArray("nope") << StoreError::WrongPassword;
        QTest::newRow("not a store") << "junk.edb" << QByteArray() << StoreError::Damaged;
    }
    void failedOpenKeepsCurrentStore()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, password);
        QFETCH(StoreError, error);
        // A local folder gives each row fresh files instead of reusing m_dir.
        QTemporaryDir dir;
        RecordStore store;
        const QString current = dir.filePath("current.edb");
        makeStore(store, current, { "r1", "r2" });
        makeStore(store, dir.filePath("other.edb"), { "o" }, "right");
        QVERIFY(QDir(dir.path()).mkdir("folder.edb"));
        QVERIFY(QFile::link(current, dir.filePath("link.edb")));
        QFile junk(dir.filePath("junk.edb"));
        // Four bytes that cannot be a store, for the Damaged row.
        QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write("junk") == 4);
        junk.close();

        QVERIFY(store.openStore(current, QByteArray()));
        // Moves the cursor to the second record, so the last check can prove a failed open leaves
        // it there.
        QVERIFY(store.skipRecord());
        // An empty target is passed as an empty QString rather than as the folder's own path.
        const QString targetPath = target.isEmpty() ? QString() : dir.filePath(target);
        QVERIFY(!store.openStore(targetPath, password));
        QCOMPARE(store.lastError(), error);
        // Every failure row also sets a non-empty message.
        QVERIFY(!store.lastErrorString().isEmpty());
        QCOMPARE(store.currentPath(), QFileInfo(current).absoluteFilePath());
        QCOMPARE(store.recordCount(), 2);
        QCOMPARE(store.readField("a"), Text("r2")); // the cursor did not move either
    }

    void cursor()
    {
        RecordStore store;
        const QString file = path("cursor.edb");
        QVERIFY(store.createStore(file, { field("a"), field("b") }));
        QVERIFY(store.openStore(file, QByteArray()));
        QCOMPARE(store.recordCount(), 0);
        // With no records, reading by index gives an empty Text.
        QCOMPARE(store.readField(1), Text());
        QVERIFY(!store.skipRecord());
        QVERIFY(!store.writeField("a", "nowhere"));
        // The error distinguishes an open store with no record under the cursor from having no
        // store at all.
        QCOMPARE(store.lastError(), StoreError::NoCurrentRecord);
        for (const char* v : { "r1", "r2", "r3" }) {
            // addBlankRecord puts the cursor on the new record, whose fields start empty.
            QVERIFY(store.addBlankRecord());
            QCOMPARE(store.readField("b"), Text()); // a blank record
            QVERIFY(store.writeField("a", v));
            QCOMPARE(store.readField("a"), Text(v)); // the cursor is on the new record
        }
        store.closeStore();

        QVERIFY(store.openStore(file, QByteArray()));
        QCOMPARE(store.recordCount(), 3);
        // After opening, the cursor is on the first record.
        QCOMPARE(store.readField(1), Text("r1"));
        QVERIFY(store.skipRecord());
        QCOMPARE(store.readField(1), Text("r2"));
        QVERIFY(store.skipRecord());
        // From the last record, one skip succeeds and leaves the cursor past the end, where reads
        // are empty; the next skip fails.
        QVERIFY(store.skipRecord()); // from the last record past the end
        QCOMPARE(store.readField(1), Text());
        QVERIFY(!store.skipRecord());
        // Moving the cursor never changes the record count.
        QCOMPARE(store.recordCount(), 3);
    }

    void writeFieldCuts_data()
    {
        QTest::addColumn<Text>("value");
        QTest::addColumn<Text>("stored");
        const Text twenty = "0123456789abcdefghij";
        // The default maximum length is 20 bytes, so 21 bytes lose the last one.
        QTest::newRow("21 bytes") << twenty + "k" << twenty;
        QTest::newRow("20 bytes") << twenty << twenty;
        // 19 bytes plus a two-byte character total 21; the cut at 20 keeps only the first byte of
        // that character, because cutting counts bytes, not characters.
        QTest::newRow("double-byte character split") << twenty.left(19) + "\xd5\xcb" << twenty.left(19) + "\xd5";
        QTest::newRow("double-byte characters whole") << Text("\xd5\xcb\xba\xc5") << Text("\xd5\xcb\xba\xc5");
        QTest::newRow("empty") << Text() << Text();
        // A value ends at its first zero byte: "ab\0cd" is stored as "ab".
        QTest::newRow("up to a zero byte") << Text("ab\0cd", 5) << Text("ab");
        QTest::newRow("zero byte first") << Text("\0abc", 4) << Text();
        // Short values are checked a word at a time: a zero byte anywhere in one counts.
        for (const int length : { 3, 5, 8, 11, 16, 17 }) {
            // Positions at the start, middle and end; for length 8 the middle is 4, so "vvvv\0vvv"
            // is stored as "vvvv".
            for (const int at : { 0, length / 2, length - 1 }) {
                Text value(length, 'v');
                // Replaces a byte in place, so the value keeps its full length and only its
                // content carries the zero.
                value[at] = '\0';
                QTest::addRow("zero byte at %d of %d", at, length) << value << value.left(at);
            }
            QTest::addRow("%d bytes without zero", length) << Text(length, 'w') << Text(length, 'w');
        }
    }
    void writeFieldCuts()
    {
        QFETCH(Text, value);
        QFETCH(Text, stored);
        RecordStore store;
        const QString file = path("cut.edb");
        // Writing field "b" keeps the tested value off the first field.
        QVERIFY(store.createStore(file, { field("a"), field("b") }));
        QVERIFY(store.openStore(file, QByteArray()));
        QVERIFY(store.addBlankRecord());
        // writeField succeeds even when it cuts the value.
        QVERIFY(store.writeField("b", value));
        QCOMPARE(store.readField("b"), stored);
        store.closeStore();
        QVERIFY(store.openStore(file, QByteArray()));
        // Reopening and reading by index 2 shows the cut value is what reached the file.
        QCOMPARE(store.readField(2), stored);
    }

    void fieldNames()
    {
        RecordStore store;
        const QString file = path("names.edb");
        // The second field is created with a maximum length of 4, just fitting its
        // two-byte-character name.
        QVERIFY(store.createStore(file, { field("Name"), field("\xd5\xcb\xba\xc5", 4) }));
        QVERIFY(store.openStore(file, QByteArray()));
        QVERIFY(store.addBlankRecord());
        // Field lookup ignores ASCII case, for writing and reading alike.
        QVERIFY(store.writeField("nAME", "v1"));
        QCOMPARE(store.readField("name"), Text("v1"));
        QCOMPARE(store.readField(1), Text("v1"));
        QVERIFY(store.writeField("\xd5\xcb\xba\xc5", "v2"));
        QCOMPARE(store.readField(2), Text("v2"));

        // A prefix of a name does not match it.
        QVERIFY(!store.writeField("Nam", "x"));
        QCOMPARE(store.lastError(), StoreError::NoSuchField);
        QVERIFY(!store.writeField("", "x"));
        QCOMPARE(store.readField("missing"), Text());
        QCOMPARE(store.lastError(), StoreError::NoSuchField);
        // Field indexes start at 1; index 0 and any index past the field count read empty.
        QCOMPARE(store.readField(0), Text());
        QCOMPARE(store.readField(3), Text());
        QCOMPARE(store.readField(1), Text("v1")); // the failed write changed nothing
    }

    void deleteAndPurge()
    {
        RecordStore store;
        const QString file = path("purge.edb");
        makeStore(store, file, { "1", "2" });
        QVERIFY(store.openStore(file, QByteArray()));
        QVERIFY(store.skipRecord());
        // Records are only marked deleted: the count stays 2 and the cursor stays on the second
        // one.
        QVERIFY(store.deleteAllRecords());
        QCOMPARE(store.recordCount(), 2); // marked, not gone
        QCOMPARE(store.readField(1), Text("2")); // the cursor stays
        QVERIFY(store.addBlankRecord());
        // A record added after the marks stays unmarked.
        QVERIFY(store.writeField("a", "new"));
        store.closeStore();

        QVERIFY(store.openStore(file, QByteArray()));
        QCOMPARE(store.recordCount(), 3); // the marks were kept on disk
        // purgeDeleted drops every marked record and puts the cursor on the first one left.
        QVERIFY(store.purgeDeleted());
        QCOMPARE(store.recordCount(), 1);
        QCOMPARE(store.readField(1), Text("new")); // cursor on the first record
        QVERIFY(store.deleteAllRecords());
        // Purging all records leaves the store empty, and reads give empty values.
        QVERIFY(store.purgeDeleted());
        QCOMPARE(store.recordCount(), 0);
        QCOMPARE(store.readField(1), Text());
        // New records after an emptying purge are stored in the order they were added.
        QVERIFY(store.addBlankRecord());
        QVERIFY(store.writeField("a", "x"));
        QVERIFY(store.addBlankRecord());
        QVERIFY(store.writeField("a", "y"));
        store.closeStore();

        QVERIFY(store.openStore(file, QByteArray()));
        QCOMPARE(store.recordCount(), 2);
        QCOMPARE(store.readField(1), Text("x"));
        QVERIFY(store.skipRecord());
        QCOMPARE(store.readField(1), Text("y"));
    }

    void closeWithTwoOpen()
    {
        RecordStore store;
        const QString first = path("first.edb");
        const QString second = path("second.edb");
        makeStore(store, first, { "f" });
        makeStore(store, second, { "s" });
        QVERIFY(store.openStore(first, QByteArray()));
        // Opening a second store makes it current without closing the first.
        QVERIFY(store.openStore(second, QByteArray()));
        QCOMPARE(store.readField(1), Text("s"));
        // Closes only the current store; none is current afterwards, so count and reads fall back
        // to 0 and empty.
        store.closeStore();
        QVERIFY(!store.hasCurrentStore());
        QCOMPARE(store.recordCount(), 0);
        QCOMPARE(store.readField(1), Text());
        store.closeStore(); // nothing current: nothing happens
        // The first store is still open in this object, though not current, so opening it again is
        // refused.
        QVERIFY(!store.openStore(first, QByteArray())); // still open, though not current
        QCOMPARE(store.lastError(), StoreError::AlreadyOpen);
        // The closed second store can be opened again.
        QVERIFY(store.openStore(second, QByteArray()));
        QCOMPARE(store.readField(1), Text("s"));
    }

    void withoutCurrentStore()
    {
        RecordStore store;
        const QString file = path("idle.edb");
        makeStore(store, file, { "a" });
        // makeStore leaves no store current, so every call below runs without one.
        const QByteArray before = readBytes(file);
        QVERIFY(!store.addBlankRecord());
        QCOMPARE(store.lastError(), StoreError::NoCurrentStore);
        QVERIFY(!store.skipRecord());
        QVERIFY(!store.writeField("a", "x"));
        QCOMPARE(store.lastError(), StoreError::NoCurrentStore);
        QVERIFY(!store.deleteAllRecords());
        QVERIFY(!store.purgeDeleted());
        QVERIFY(!store.setStorePassword(QByteArray("p")));
        QVERIFY(!store.beginTransaction());
        // Queries without a store give 0 and empty values, and set NoCurrentStore.
        QCOMPARE(store.recordCount(), 0);
        QCOMPARE(store.readField("a"), Text());
        QCOMPARE(store.lastError(), StoreError::NoCurrentStore);
        // None of the failed calls wrote to the file.
        QCOMPARE(readBytes(file), before);
    }

    void transactions()
    {
        RecordStore store;
        const QString file = path("transaction.edb");
        makeStore(store, file, { "old" });
        QVERIFY(store.openStore(file, QByteArray()));
        QByteArray onDisk = readBytes(file);

        // Nothing reaches the disk before the commit, which writes everything at once.
        QVERIFY(store.beginTransaction());
        // Transactions do not nest: a second begin fails.
        QVERIFY(!store.beginTransaction());
        QCOMPARE(store.lastError(), StoreError::TransactionActive);
        QVERIFY(store.deleteAllRecords());
        QVERIFY(store.purgeDeleted());
        for (int i = 0; i < 500; ++i) {
            QVERIFY(store.addBlankRecord());
            QVERIFY(store.writeField("a", QByteArray::number(i)));
        }
        // The password change is deferred to the commit with the record changes.
        QVERIFY(store.setStorePassword(QByteArray("pw")));
        QCOMPARE(readBytes(file), onDisk);
        QVERIFY(store.commitTransaction());
        QVERIFY(readBytes(file) != onDisk);
        store.closeStore();
        // After the commit, the password set inside the transaction opens the file, with all 500
        // records.
        QVERIFY(store.openStore(file, QByteArray("pw")));
        QCOMPARE(store.recordCount(), 500);
        QCOMPARE(store.readField(1), Text("0"));

        // A rollback restores the store as it was and leaves the file alone.
        onDisk = readBytes(file);
        // The cursor moves to the second record, holding "1", to check that a rollback restores
        // its position.
        QVERIFY(store.skipRecord());
        QVERIFY(store.beginTransaction());
        QVERIFY(store.addBlankRecord());
        QVERIFY(store.writeField("a", "gone"));
        QVERIFY(store.setStorePassword(QByteArray()));
        // The rollback also undoes the password change, yet the file keeps the committed bytes.
        store.rollbackTransaction();
        QVERIFY(!store.inTransaction());
        QCOMPARE(store.recordCount(), 500);
        QCOMPARE(store.readField(1), Text("1"));
        QCOMPARE(readBytes(file), onDisk);

        // Closing inside a transaction drops its changes.
        QVERIFY(store.beginTransaction());
        QVERIFY(store.deleteAllRecords());
        QVERIFY(store.purgeDeleted());
        // Closing while a transaction is active drops its changes, as a rollback does.
        store.closeStore();
        QCOMPARE(readBytes(file), onDisk);
        QVERIFY(store.openStore(file, QByteArray("pw")));
        QCOMPARE(store.recordCount(), 500);

        // Outside a transaction each change is on disk when it returns.
        QVERIFY(store.addBlankRecord());
        // Taken after the add, so the next check proves the field write reaches the file by
        // itself.
        const QByteArray afterAdd = readBytes(file);
        QVERIFY(afterAdd != onDisk);
        QVERIFY(store.writeField("a", "last"));
        QVERIFY(readBytes(file) != afterAdd);
        store.closeStore();
        // A separate RecordStore reads only what is on disk: 501 is the 500 committed records plus
        // the one added outside a transaction.
        RecordStore other;
        QVERIFY(other.openStore(file, QByteArray("pw")));
        QCOMPARE(other.recordCount(), 501);
    }
};

// Runs the test object with a core application only, since RecordStore needs no GUI.
QTEST_GUILESS_MAIN(TestRecordStore)
#include "TestRecordStore.moc"
