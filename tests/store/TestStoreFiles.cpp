// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Gbk.h"
#include "store/AccountDirectory.h"
#include "store/PersonalStore.h"

#include "support/Bytes.h"
#include "support/FreedMemory.h"
#include "support/PosixOnly.h"
#include "support/StoreFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

#include <sodium.h>

Q_DECLARE_METATYPE(StoreError)

namespace
{
    QStringList entries(const QString& dir)
    {
        return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    QList<Text> accountsOf(const QList<AccountDirectory::Entry>& entries)
    {
        QList<Text> accounts;
        for (const AccountDirectory::Entry& e : entries) {
            accounts.append(e.account);
        }
        return accounts;
    }

    // The second field of every record of the store, in order.
    QList<Text> secondFields(PersonalStore& store, StoreError* error = nullptr, int version = 0)
    {
        QList<Text> seen;
        const StoreError result = store.load(
            [](int) {}, [&seen](const PersonalStore::Values& values) { seen << values[1].toByteArray(); }, version);
        if (error) {
            *error = result;
        }
        return seen;
    }

    auto rows(const QList<Text>& values)
    {
        return [values](int index, PersonalStore::Values& fields) { fields[1] = values.at(index); };
    }

    StoreError saveRows(PersonalStore& store, const QList<Text>& values, bool overwrite = false)
    {
        return store.save(int(values.size()), 100, rows(values), overwrite);
    }
} // namespace

// The two typed stores on the primitive: the account directory and each account's personal store.
class TestStoreFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(sodium_init() >= 0);
        StoreFormat::setKdfCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    }

    void accountDirectory()
    {
        QTemporaryDir dir;
        AccountDirectory directory(dir.path(), "pelvoru8164");
        QCOMPARE(AccountDirectory::pathIn(dir.path()), dir.filePath("DL.edb"));
        QVERIFY(directory.ensure());
        QCOMPARE(entries(dir.path()), QStringList { "DL.edb" });
        // Its password is a published setting: a keyed hash, no derivation.
        QCOMPARE(
            qFromLittleEndian<quint32>(readBytes(dir.filePath("DL.edb")).constData() + 12), StoreFormat::kKeyedHash);
        QList<AccountDirectory::Entry> list;
        QCOMPARE(directory.read(list), StoreError::None);
        QVERIFY(list.isEmpty());

        const Text verifier(crypto_pwhash_STRBYTES - 1, 'v');
        bool taken = true;
        QCOMPARE(directory.add({ Text(20, 'n'), verifier }, &taken), StoreError::None);
        QVERIFY(!taken);
        // A second copy adds while this one still holds an older read: it is read in, not lost.
        AccountDirectory other(dir.path(), "pelvoru8164");
        QCOMPARE(other.add({ gbk("张三"), "x" }, &taken), StoreError::None);
        QCOMPARE(directory.add({ "abc", "y" }, &taken), StoreError::None);
        QCOMPARE(directory.add({ gbk("张三"), "z" }, &taken), StoreError::None);
        QVERIFY(taken);
        QCOMPARE(other.read(list), StoreError::None);
        QCOMPARE(accountsOf(list), QList<Text>({ Text(20, 'n'), gbk("张三"), "abc" }));
        QCOMPARE(list.first().verifier, verifier);

        // Another directory password does not open it; later starts leave it alone.
        AccountDirectory wrong(dir.path(), "other");
        QCOMPARE(wrong.read(list), StoreError::WrongPassword);
        const QByteArray before = readBytes(dir.filePath("DL.edb"));
        QVERIFY(!directory.ensure());
        QCOMPARE(readBytes(dir.filePath("DL.edb")), before);
    }

    // A directory written under Argon2id before keeps opening, and gets the keyed hash at its next write.
    void olderDirectoryOpensAndMovesToTheKeyedHash()
    {
        QTemporaryDir dir;
        StoreFile old(AccountDirectory::pathIn(dir.path()), Text(), StoreFixtures::secret("pelvoru8164"));
        StoreFormat::BodyWriter writer({ { gbk("账户"), 10, 20 }, { gbk("密码"), 10, crypto_pwhash_STRBYTES } }, 1, 6);
        const QByteArrayView values[] = { "old", "v" };
        writer.appendRecord(values);
        QCOMPARE(old.save(writer, false), StoreError::None);
        QByteArray file = readBytes(old.path());
        QVERIFY(writeBytes(old.path(), StoreFixtures::toVersion2(file, "pelvoru8164", "")));

        AccountDirectory directory(dir.path(), "pelvoru8164");
        QList<AccountDirectory::Entry> list;
        QCOMPARE(directory.read(list), StoreError::None);
        QCOMPARE(accountsOf(list), QList<Text>({ "old" }));
        bool taken = false;
        QCOMPARE(directory.add({ "new", "w" }, &taken), StoreError::None);
        file = readBytes(old.path());
        QCOMPARE(qFromLittleEndian<quint32>(file.constData() + 12), StoreFormat::kKeyedHash);
        QCOMPARE(directory.read(list), StoreError::None);
        QCOMPARE(accountsOf(list), QList<Text>({ "old", "new" }));
    }

    void personalStore_data()
    {
        QTest::addColumn<Text>("account");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("latin") << Text("abc") << "abcdata.edb";
        QTest::newRow("chinese") << gbk("张三") << QString::fromUtf8("张三data.edb");
        QTest::newRow("dot in the name") << Text("a.b") << "a.bdata.edb";
    }
    void personalStore()
    {
        QFETCH(Text, account);
        QFETCH(QString, fileName);
        QTemporaryDir dir;
        PersonalStore store;
        QCOMPARE(store.open(dir.path(), account, StoreFixtures::secret("login password")), StoreError::None);
        QCOMPARE(PersonalStore::pathFor(dir.path(), account), dir.filePath(fileName));
        QCOMPARE(entries(dir.path()), QStringList { fileName });
        QCOMPARE(secondFields(store), QList<Text>());

        // Made with its password at once, with the eight fields of the book.
        StoreFile raw(dir.filePath(fileName), account, StoreFixtures::secret("login password"));
        QByteArray file;
        QByteArrayView body;
        QCOMPARE(raw.load(file, body), StoreError::None);
        QCOMPARE(qFromLittleEndian<quint16>(body.data()), quint16(PersonalStore::FieldCount));
        QCOMPARE(PersonalStore::fieldName(7), gbk("网址"));

        const Text address(1024, 'w');
        QCOMPARE(store.save(
                     1, 1024, [&](int, PersonalStore::Values& values) { values[7] = address; }, false),
            StoreError::None);
        QCOMPARE(store.save(
                     1, 1025, [&](int, PersonalStore::Values& values) { values[7] = address + "x"; }, false),
            StoreError::TooLong);
        Text loaded;
        QCOMPARE(store.load([](int) {}, [&loaded](const PersonalStore::Values& v) { loaded = v[7].toByteArray(); }),
            StoreError::None);
        QCOMPARE(loaded, address);
        // A zero byte is part of the value, never its end.
        const Text zero("site\0hidden", 11);
        QCOMPARE(store.save(
                     1, 11, [&](int, PersonalStore::Values& values) { values[0] = zero; }, false),
            StoreError::None);
        QCOMPARE(store.load([](int) {}, [&loaded](const PersonalStore::Values& v) { loaded = v[0].toByteArray(); }),
            StoreError::None);
        QCOMPARE(loaded, zero);

        // An existing store is neither re-created nor emptied; another password does not open it.
        PersonalStore other;
        QCOMPARE(other.open(dir.path(), account, StoreFixtures::secret("another password")), StoreError::WrongPassword);
        QCOMPARE(secondFields(store).size(), 1);
    }

    // Bob's store copied over alice's, under the same password, is not her book.
    void storeOfAnotherAccountIsRefused()
    {
        QTemporaryDir dir;
        PersonalStore bob;
        QCOMPARE(bob.open(dir.path(), "bob", StoreFixtures::secret("same password")), StoreError::None);
        QCOMPARE(saveRows(bob, { "bob's row" }), StoreError::None);
        PersonalStore alice;
        QCOMPARE(alice.open(dir.path(), "alice", StoreFixtures::secret("same password")), StoreError::None);
        QCOMPARE(saveRows(alice, { "alice's row" }), StoreError::None);
        QCOMPARE(saveRows(alice, { "alice's newer row" }), StoreError::None);
        QVERIFY(QFile::remove(dir.filePath("alicedata.edb")));
        QVERIFY(QFile::copy(dir.filePath("bobdata.edb"), dir.filePath("alicedata.edb")));

        PersonalStore signedIn;
        QCOMPARE(signedIn.open(dir.path(), "alice", StoreFixtures::secret("same password")), StoreError::WrongAccount);
        StoreError error = StoreError::None;
        QCOMPARE(secondFields(signedIn, &error), QList<Text>());
        QCOMPARE(error, StoreError::WrongAccount);
        // Her next save asks first; her own rows (but for the replaced file's) are an earlier version that opens.
        QCOMPARE(saveRows(signedIn, { "new" }), StoreError::Changed);
        QCOMPARE(signedIn.newestOpeningVersion(), 1);
        QCOMPARE(secondFields(signedIn, nullptr, 1), QList<Text>({ "alice's row" }));
    }

    // A store the book cannot open is never a dead end.
    void unreadableStoreHasAWayOut()
    {
        QTemporaryDir dir;
        PersonalStore store;
        QCOMPARE(store.open(dir.path(), "abc", StoreFixtures::secret("pw")), StoreError::None);
        QCOMPARE(saveRows(store, { "first" }), StoreError::None);
        QCOMPARE(saveRows(store, { "second" }), StoreError::None);
        const QString path = dir.filePath("abcdata.edb");
        QByteArray file = readBytes(path);
        file[40] = char(file.at(40) ^ 1); // one flipped salt byte
        QVERIFY(writeBytes(path, file));
        PersonalStore next;
        QCOMPARE(next.open(dir.path(), "abc", StoreFixtures::secret("pw")), StoreError::Damaged);
        QCOMPARE(next.newestOpeningVersion(), 1);
        QCOMPARE(secondFields(next, nullptr, 1), QList<Text>({ "first" }));
        // Once an earlier version is read, the save that replaces the damaged file asks nothing more.
        QCOMPARE(saveRows(next, { "first", "again" }), StoreError::None);
        QCOMPARE(readBytes(dir.filePath("abcdata.edb.1")), file);

        // Or the unreadable file is set aside and an empty store begins.
        QVERIFY(writeBytes(path, "not a store"));
        QString aside;
        QCOMPARE(next.setAside(&aside), StoreError::None);
        QCOMPARE(readBytes(dir.filePath(aside)), QByteArray("not a store"));
        QCOMPARE(secondFields(next), QList<Text>());
        QCOMPARE(saveRows(next, { "fresh" }), StoreError::None);
        QVERIFY(QFileInfo::exists(dir.filePath("abcdata.edb.1")));
    }

    // A copy killed at any moment of a store's creation or save leaves the old store or the new one,
    // never neither and never a mix, and never a lock in the next copy's way.
    void killedWriterLeavesOldOrNew_data()
    {
        QTest::addColumn<bool>("creation");
        QTest::newRow("creation") << true;
        QTest::newRow("save") << false;
    }
    void killedWriterLeavesOldOrNew()
    {
        SKIP_WITHOUT_POSIX();
        QFETCH(bool, creation);
        QTemporaryDir dir;
        constexpr int newRows = 3000;
        QList<Text> newValues;
        for (int i = 0; i < newRows; ++i) {
            newValues.append("new");
        }
        QRandomGenerator random(creation ? 11 : 12);
        int sawOld = 0;
        int sawNew = 0;
        for (int round = 0; round < 30; ++round) {
            const Text account = Text("k") + Text::number(round);
            if (!creation) {
                PersonalStore first;
                QCOMPARE(first.open(dir.path(), account, StoreFixtures::secret("pw")), StoreError::None);
                QCOMPARE(saveRows(first, { "old" }), StoreError::None);
            }
            const pid_t child = ::fork();
            if (child == 0) {
                PersonalStore session;
                const bool ok = session.open(dir.path(), account, StoreFixtures::secret("pw")) == StoreError::None
                    && (creation || saveRows(session, newValues, true) == StoreError::None);
                ::_exit(ok ? 0 : 1);
            }
            QTest::qSleep(random.bounded(creation ? 60 : 80));
            ::kill(child, SIGKILL);
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(!WIFEXITED(status) || WEXITSTATUS(status) == 0);

            if (creation && !QFile::exists(PersonalStore::pathFor(dir.path(), account))) {
                ++sawOld; // not made yet: the next sign-in makes it
                continue;
            }
            PersonalStore next;
            QCOMPARE(next.open(dir.path(), account, StoreFixtures::secret("pw")), StoreError::None);
            const QList<Text> seen = secondFields(next);
            if (seen.size() == (creation ? 0 : newRows)) {
                ++sawNew;
            } else {
                QCOMPARE(seen, QList<Text>({ "old" }));
                ++sawOld;
            }
        }
        qInfo("old %d, new %d", sawOld, sawNew);
    }

    void personalStoreForUnusableName()
    {
        QTemporaryDir dir;
        PersonalStore store;
        QVERIFY(store.open(dir.path(), "a/b", StoreFixtures::secret("pw")) != StoreError::None);
        QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        int visited = 0;
        QCOMPARE(store.load([&visited](int) { ++visited; }, [&visited](const PersonalStore::Values&) { ++visited; }),
            StoreError::Missing);
        QCOMPARE(visited, 0);
    }

    // A save refused part way (a value too long in its last row) leaves none of the rows it had written in
    // the clear in the memory it gives back.
    void refusedSaveLeavesNoValueInFreedMemory()
    {
        if (!FreedMemory::isAvailable()) {
            QSKIP("the freed memory is searched through glibc's allocator, without AddressSanitizer");
        }
        QTemporaryDir dir;
        PersonalStore store;
        QCOMPARE(store.open(dir.path(), "abc", StoreFixtures::secret("login password")), StoreError::None);
        const QList<Text> secrets = { "first-row-secret", gbk("第二行的密码") };
        const Text tooLong(PersonalStore::MaxFieldLength + 1, 'x');
        FreedMemory::start(secrets);
        const StoreError result = store.save(
            3, 64, [&](int row, PersonalStore::Values& values) { values[2] = row < 2 ? secrets[row] : tooLong; },
            false);
        const int found = FreedMemory::stop();
        QCOMPARE(result, StoreError::TooLong);
        QVERIFY2(found == 0, FreedMemory::firstFound().constData());
    }

    // Closed at sign-out: the key and password are gone, and nothing more opens or writes under them.
    void closeForgetsThePassword()
    {
        QTemporaryDir dir;
        PersonalStore store;
        QCOMPARE(store.open(dir.path(), "abc", StoreFixtures::secret("pw")), StoreError::None);
        QCOMPARE(saveRows(store, { "x" }), StoreError::None);
        QVERIFY(store.isOpen());
        store.close();
        QVERIFY(!store.isOpen());
        StoreError error = StoreError::None;
        secondFields(store, &error);
        QCOMPARE(error, StoreError::WrongPassword);
        QCOMPARE(saveRows(store, { "y" }, true), StoreError::WriteFailed);
    }
};

QTEST_GUILESS_MAIN(TestStoreFiles)
#include "TestStoreFiles.moc"
