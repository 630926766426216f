#include "core/Gbk.h"
#include "store/RecordStore.h"
#include "store/StoreFiles.h"
#include "store/StoreFormat.h"

#include "support/Bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <sodium.h>

Q_DECLARE_METATYPE(StoreError)

namespace
{
    QStringList entries(const QString& dir)
    {
        return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }
} // namespace

class TestStoreFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(sodium_init() >= 0);
        RecordStore::setKdfCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    }

    void accountDirectory()
    {
        QTemporaryDir dir;
        RecordStore store;
        QVector<FieldDescription> fields(3);
        const QByteArray password("pelvoru8164");

        QVERIFY(StoreFiles::ensureAccountDirectory(store, dir.path(), fields, password));
        QVERIFY(!store.hasCurrentStore());
        QCOMPARE(entries(dir.path()), QStringList { "DL.edb" });
        QCOMPARE(StoreFiles::accountDirectoryPath(dir.path()), dir.filePath("DL.edb"));
        QCOMPARE(fields.at(0).name, gbk("账户"));
        QCOMPARE(fields.at(0).maxLength, 20);
        QCOMPARE(fields.at(1).name, gbk("密码"));
        QCOMPARE(fields.at(1).type, 10);
        QCOMPARE(fields.at(2).name, Text()); // left as allocated
        QCOMPARE(fields.at(2).type, 0);

        QVERIFY(!StoreFiles::openAccountDirectory(store, dir.path(), QByteArray()));
        QCOMPARE(store.lastError(), StoreError::WrongPassword);
        QVERIFY(StoreFiles::openAccountDirectory(store, dir.path(), password));
        QCOMPARE(store.fields().size(), 2);
        QCOMPARE(store.fields().at(1).maxLength, crypto_pwhash_STRBYTES);
        QCOMPARE(store.recordCount(), 0);

        // The password field keeps a whole verifier; the account is cut to 20 bytes.
        char verifier[crypto_pwhash_STRBYTES];
        QCOMPARE(
            crypto_pwhash_str(verifier, "a long password", 15, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN),
            0);
        QVERIFY(store.addBlankRecord());
        QVERIFY(store.writeField(gbk("账户"), Text(25, 'n')));
        QVERIFY(store.writeField(gbk("密码"), Text(verifier)));
        store.closeStore();
        QVERIFY(StoreFiles::openAccountDirectory(store, dir.path(), password));
        QCOMPARE(store.readField(1), Text(20, 'n'));
        QCOMPARE(store.readField(2), Text(verifier));
        store.closeStore();

        // Later starts leave the directory alone.
        const QByteArray before = readBytes(dir.filePath("DL.edb"));
        QVERIFY(!StoreFiles::ensureAccountDirectory(store, dir.path(), fields, password));
        QCOMPARE(readBytes(dir.filePath("DL.edb")), before);
    }

    void accountDirectoryInMissingFolder()
    {
        QTemporaryDir dir;
        RecordStore store;
        QVector<FieldDescription> fields(3);
        const QString runDir = dir.filePath("missing");
        // Still a first start for the caller, though nothing could be created.
        QVERIFY(StoreFiles::ensureAccountDirectory(store, runDir, fields, "pw"));
        QVERIFY(!QFile::exists(StoreFiles::accountDirectoryPath(runDir)));
        QVERIFY(!store.hasCurrentStore());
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
        RecordStore store;
        const QByteArray password("login password");

        PersonalStore session;
        QCOMPARE(session.prepare(dir.path(), account, password), StoreError::None);
        QVERIFY(session.isPrepared());
        QCOMPARE(session.path(), dir.filePath(fileName));
        QCOMPARE(StoreFiles::personalStorePath(dir.path(), account), dir.filePath(fileName));
        QCOMPARE(entries(dir.path()), QStringList { fileName });

        // Made with its password at once: nothing else opens it.
        const QString path = session.path();
        QVERIFY(!store.openStore(path, QByteArray()));
        QVERIFY(!store.openStore(path, account + "pelvoru"));
        QVERIFY(store.openStore(path, password));
        QCOMPARE(store.fields().size(), StoreFiles::RecordFieldCount);
        for (int i = 0; i < StoreFiles::RecordFieldCount; ++i) {
            QCOMPARE(store.fields().at(i).name, StoreFiles::recordFieldName(i));
            QCOMPARE(store.fields().at(i).maxLength, 1024);
        }
        QCOMPARE(store.recordCount(), 0);
        store.closeStore();

        const Text address(1024, 'w');
        QCOMPARE(session.save(
                     1, 1024, [&](int, PersonalStore::Values& values) { values[7] = address; }, false),
            StoreError::None);
        QVERIFY(store.openStore(path, password));
        QCOMPARE(store.recordCount(), 1);
        QCOMPARE(store.readField(8), address);
        store.closeStore();

        // An existing store is neither re-created nor emptied; another password does not open it.
        PersonalStore other;
        QCOMPARE(other.prepare(dir.path(), account, "another password"), StoreError::WrongPassword);
        QVERIFY(store.openStore(path, password));
        QCOMPARE(store.recordCount(), 1);
    }

    // The key is derived once per session: saves keep the salt and cost and draw a fresh nonce.
    void sessionKeepsSaltAndDrawsNonces()
    {
        QTemporaryDir dir;
        PersonalStore session;
        QCOMPARE(session.prepare(dir.path(), "abc", "pw"), StoreError::None);
        const QByteArray made = readBytes(session.path());
        // Keys made from now on would cost more: a save under the session key does not.
        RecordStore::setKdfCost(crypto_pwhash_OPSLIMIT_MIN + 1, crypto_pwhash_MEMLIMIT_MIN * 2);
        const auto one = [](int, PersonalStore::Values& values) { values[0] = "x"; };
        QCOMPARE(session.save(1, 1, one, false), StoreError::None);
        const QByteArray first = readBytes(session.path());
        QCOMPARE(session.save(1, 1, one, false), StoreError::None);
        const QByteArray second = readBytes(session.path());
        RecordStore::setKdfCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        for (const QByteArray& file : { first, second }) {
            QCOMPARE(file.first(StoreFormat::kNonceOffset), made.first(StoreFormat::kNonceOffset));
        }
        QVERIFY(first.mid(StoreFormat::kNonceOffset, 24) != made.mid(StoreFormat::kNonceOffset, 24));
        QVERIFY(first.mid(StoreFormat::kNonceOffset, 24) != second.mid(StoreFormat::kNonceOffset, 24));
        QCOMPARE(RecordStore::inspect(second, "pw"), StoreError::None);

        // Wiped at sign-out: nothing more is written under it.
        session.clear();
        QVERIFY(!session.isPrepared());
    }

    // Two copies signed in as the same user: a save never silently replaces what the other wrote.
    void lostUpdateIsRefused()
    {
        QTemporaryDir dir;
        PersonalStore first;
        PersonalStore second;
        QCOMPARE(first.prepare(dir.path(), "abc", "pw"), StoreError::None);
        QCOMPARE(second.prepare(dir.path(), "abc", "pw"), StoreError::None);
        int count = -1;
        const auto begin = [&count](int n) { count = n; };
        const auto visit = [](const PersonalStore::Values&) {};
        QCOMPARE(first.load(begin, visit), StoreError::None);
        QCOMPARE(second.load(begin, visit), StoreError::None);
        const auto row = [](Text text) { return [text](int, PersonalStore::Values& values) { values[1] = text; }; };
        QCOMPARE(second.save(1, 2, row("B"), false), StoreError::None);
        const QByteArray written = readBytes(first.path());
        QCOMPARE(first.save(1, 2, row("A"), false), StoreError::Changed);
        QCOMPARE(readBytes(first.path()), written);
        // Told to, it overwrites; the other copy then hears of the change in turn.
        QCOMPARE(first.save(1, 2, row("A"), true), StoreError::None);
        QCOMPARE(second.save(1, 2, row("B"), false), StoreError::Changed);
        // A load brings a copy up to date again.
        QList<Text> seen;
        QCOMPARE(second.load(begin, [&seen](const PersonalStore::Values& values) { seen << values[1].toByteArray(); }),
            StoreError::None);
        QCOMPARE(seen, QList<Text>({ "A" }));
        QCOMPARE(second.save(1, 2, row("B"), false), StoreError::None);
    }

    // A copy killed at any moment of a store's creation or save leaves the old store or the new one,
    // never neither and never a mix.
    void killedWriterLeavesOldOrNew_data()
    {
        QTest::addColumn<bool>("creation");
        QTest::newRow("creation") << true;
        QTest::newRow("save") << false;
    }
    void killedWriterLeavesOldOrNew()
    {
        QFETCH(bool, creation);
        QTemporaryDir dir;
        const QByteArray password("pw");
        constexpr int newRows = 3000;
        const auto newRecords = [](int, PersonalStore::Values& values) { values[1] = "new"; };
        QRandomGenerator random(creation ? 11 : 12);
        int sawOld = 0;
        int sawNew = 0;
        for (int round = 0; round < 30; ++round) {
            const Text account = Text("k") + Text::number(round);
            const QString path = StoreFiles::personalStorePath(dir.path(), account);
            if (!creation) {
                PersonalStore first;
                QCOMPARE(first.prepare(dir.path(), account, password), StoreError::None);
                QCOMPARE(first.save(
                             1, 3, [](int, PersonalStore::Values& values) { values[1] = "old"; }, false),
                    StoreError::None);
            }
            const pid_t child = ::fork();
            if (child == 0) {
                PersonalStore session;
                const bool ok = session.prepare(dir.path(), account, password) == StoreError::None
                    && (creation || session.save(newRows, 3 * newRows, newRecords, true) == StoreError::None);
                ::_exit(ok ? 0 : 1);
            }
            QTest::qSleep(random.bounded(creation ? 60 : 80));
            ::kill(child, SIGKILL);
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(!WIFEXITED(status) || WEXITSTATUS(status) == 0);

            if (creation && !QFile::exists(path)) {
                ++sawOld; // not made yet: the next sign-in makes it
                continue;
            }
            StoreContents contents;
            QCOMPARE(StoreFormat::decode(readBytes(path), password, contents), StoreError::None);
            const int expectNew = creation ? 0 : newRows;
            if (contents.records.size() == expectNew && (creation || contents.records.first().values.at(1) == "new")) {
                ++sawNew;
            } else {
                QCOMPARE(contents.records.size(), 1);
                QCOMPARE(contents.records.first().values.at(1), Text("old"));
                ++sawOld;
            }
            // The next session opens it, whatever the kill left beside it: a lock file without an owner
            // once it is a few seconds old.
            PersonalStore next;
            QTRY_COMPARE_WITH_TIMEOUT(next.prepare(dir.path(), account, password), StoreError::None, 10000);
        }
        qInfo("old %d, new %d", sawOld, sawNew);
    }

    void personalStoreForUnusableName()
    {
        QTemporaryDir dir;
        PersonalStore session;
        QVERIFY(session.prepare(dir.path(), "a/b", "pw") != StoreError::None);
        QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        int visited = 0;
        QCOMPARE(session.load([&visited](int) { ++visited; }, [&visited](const PersonalStore::Values&) { ++visited; }),
            StoreError::Missing);
        QCOMPARE(visited, 0);
    }
};

QTEST_GUILESS_MAIN(TestStoreFiles)
#include "TestStoreFiles.moc"
