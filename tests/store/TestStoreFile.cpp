// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/FileLock.h"
#include "store/StoreFile.h"
#include "store/StoreFormat.h"

#include "support/FaultyDisk.h"
#include "support/FileSystem.h"
#include "support/PosixOnly.h"
#include "support/StoreFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sodium.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(StoreError)

using namespace StoreFixtures;

namespace
{
    QStringList entries(const QString& dir)
    {
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    enum class Damage {
        None,
        FlipBodyByte,
        FlipSaltByte,
        FlipKeyCheckByte,
        ForgedKeyCheck,
        ForgedOwnerCheck,
        FlipMagic,
        CutTail,
        CutIntoHeader,
        Empty,
        AppendByte,
        NextVersion,
        HugeOpsLimit,
        HugeMemLimit,
        WorkPastItsCap,
        ZeroOpsLimit,
        UnknownFlag,
        ForgedBody,
    };

    QByteArray damage(QByteArray file, Damage kind)
    {
        char* p = file.data();
        switch (kind) {
        case Damage::None:
            break;
        case Damage::FlipBodyByte:
            p[file.size() - 20] ^= 0x01;
            break;
        case Damage::FlipSaltByte:
            p[StoreFormat::kSaltOffset + 3] ^= char(0x80);
            break;
        case Damage::FlipKeyCheckByte:
            p[83] ^= 0x01;
            break;
        case Damage::ForgedKeyCheck:
            p[83] ^= 0x01;
            reseal(file);
            break;
        case Damage::ForgedOwnerCheck:
            p[99] ^= 0x01;
            reseal(file);
            break;
        case Damage::FlipMagic:
            p[0] = 'X';
            break;
        case Damage::CutTail:
            file.chop(10);
            break;
        case Damage::CutIntoHeader:
            file.truncate(50);
            break;
        case Damage::Empty:
            file.clear();
            break;
        case Damage::AppendByte:
            file.append('\0');
            break;
        case Damage::NextVersion:
            qToLittleEndian<quint16>(StoreFormat::kVersion + 1, p + 8);
            break;
        case Damage::HugeOpsLimit:
            qToLittleEndian<quint64>(Q_UINT64_C(1) << 40, p + 16);
            reseal(file);
            break;
        case Damage::HugeMemLimit:
            qToLittleEndian<quint64>(Q_UINT64_C(1) << 40, p + 24);
            reseal(file);
            break;
        case Damage::WorkPastItsCap: // 8 passes over 128 MiB: 8 times production's work
            qToLittleEndian<quint64>(8, p + 16);
            qToLittleEndian<quint64>(quint64(128) << 20, p + 24);
            reseal(file);
            break;
        case Damage::ZeroOpsLimit:
            qToLittleEndian<quint64>(0, p + 16);
            reseal(file);
            break;
        case Damage::UnknownFlag:
            qToLittleEndian<quint16>(3, p + 10);
            reseal(file);
            break;
        case Damage::ForgedBody:
            p[file.size() - 1] ^= 0x01;
            reseal(file);
            break;
        }
        return file;
    }

    // Kills a test that hangs (a FIFO opened for reading blocks for good) instead of waiting for CTest.
    struct HangGuard {
        HangGuard() { ::alarm(60); }
        ~HangGuard() { ::alarm(0); }
    };

    // Holds the store's lock in another process for `ms` milliseconds, as a live copy would.
    pid_t holdLockElsewhere(const QString& store, int ms)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            FileLock lock(store);
            const bool locked = lock.lock(0) == FileLock::Result::Locked;
            ::usleep(useconds_t(ms) * 1000);
            ::_exit(locked ? 0 : 1);
        }
        QTest::qWait(200); // the child has taken it
        return child;
    }
} // namespace

Q_DECLARE_METATYPE(Damage)

class TestStoreFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(sodium_init() >= 0);
        StoreFormat::setKdfCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    }

    void hostileFile_data()
    {
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QByteArray>("owner");
        QTest::addColumn<Damage>("kind");
        QTest::addColumn<StoreError>("error");
        const QByteArray pw("secret");
        const QByteArray me("alice");
        QTest::newRow("intact") << pw << me << Damage::None << StoreError::None;
        QTest::newRow("wrong password") << QByteArray("Secret") << me << Damage::None << StoreError::WrongPassword;
        QTest::newRow("another account's") << pw << QByteArray("bob") << Damage::None << StoreError::WrongAccount;
        QTest::newRow("account as a prefix") << pw << QByteArray("alic") << Damage::None << StoreError::WrongAccount;
        QTest::newRow("flipped body byte") << pw << me << Damage::FlipBodyByte << StoreError::Damaged;
        QTest::newRow("flipped salt byte") << pw << me << Damage::FlipSaltByte << StoreError::Damaged;
        QTest::newRow("flipped key check") << pw << me << Damage::FlipKeyCheckByte << StoreError::Damaged;
        QTest::newRow("flipped magic") << pw << me << Damage::FlipMagic << StoreError::Damaged;
        QTest::newRow("cut at the end") << pw << me << Damage::CutTail << StoreError::Damaged;
        QTest::newRow("cut inside the header") << pw << me << Damage::CutIntoHeader << StoreError::Damaged;
        QTest::newRow("empty file") << pw << me << Damage::Empty << StoreError::Damaged;
        QTest::newRow("byte appended") << pw << me << Damage::AppendByte << StoreError::Damaged;
        QTest::newRow("next version") << pw << me << Damage::NextVersion << StoreError::UnsupportedVersion;
        QTest::newRow("huge opslimit") << pw << me << Damage::HugeOpsLimit << StoreError::UnsupportedVersion;
        QTest::newRow("huge memlimit") << pw << me << Damage::HugeMemLimit << StoreError::UnsupportedVersion;
        QTest::newRow("both caps at once") << pw << me << Damage::WorkPastItsCap << StoreError::UnsupportedVersion;
        QTest::newRow("opslimit below minimum") << pw << me << Damage::ZeroOpsLimit << StoreError::UnsupportedVersion;
        QTest::newRow("unknown flag") << pw << me << Damage::UnknownFlag << StoreError::UnsupportedVersion;
        // A key check that fits its header but not the key is what a wrong password looks like.
        QTest::newRow("forged key check") << pw << me << Damage::ForgedKeyCheck << StoreError::WrongPassword;
        QTest::newRow("forged owner check") << pw << me << Damage::ForgedOwnerCheck << StoreError::WrongAccount;
        // The key check proves the key: a body the seal refuses is damaged.
        QTest::newRow("forged body") << pw << me << Damage::ForgedBody << StoreError::Damaged;
    }
    void hostileFile()
    {
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, owner);
        QFETCH(Damage, kind);
        QFETCH(StoreError, error);
        QTemporaryDir dir;
        const QString path = dir.filePath("s.edb");
        StoreFile maker(path, "alice", secret("secret"));
        QCOMPARE(saveValues(maker, { "h1", "h2" }), StoreError::None);
        const QByteArray bytes = damage(readBytes(path), kind);
        QVERIFY(writeBytes(path, bytes));

        StoreFile store(path, owner, secret(given));
        StoreError result = StoreError::None;
        const QList<Text> values = loadValues(store, &result);
        QCOMPARE(result, error);
        QCOMPARE(values, error == StoreError::None ? QList<Text>({ "h1", "h2" }) : QList<Text>());
        // A refused file is never touched; a save after it asks first, since no version of it is known.
        // One this password does not open is never replaced by a save, not even when told to overwrite:
        // it may be under another copy's new password.
        if (error == StoreError::WrongPassword) {
            QCOMPARE(saveValues(store, { "later" }, true), StoreError::PasswordChanged);
            QCOMPARE(store.usePassword(secret(given)), StoreError::WrongPassword);
            QCOMPARE(saveValues(store, { "later" }, true), StoreError::PasswordChanged);
            QCOMPARE(readBytes(path), bytes);
        } else if (error != StoreError::None) {
            QCOMPARE(saveValues(store, { "later" }), StoreError::Changed);
            QCOMPARE(readBytes(path), bytes);
            QCOMPARE(entries(dir.path()), QStringList({ "s.edb" }));
        }
    }

    // Stores written before stores had owners open, and are bound to their owner by the next save.
    void version2StoreOpensAndIsBoundAtItsSave()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("s.edb");
        StoreFile maker(path, "alice", secret("pw"));
        QCOMPARE(saveValues(maker, { "old" }), StoreError::None);
        const QByteArray v2 = toVersion2(readBytes(path), "pw", "alice");
        QCOMPARE(v2.at(8), char(2));
        QVERIFY(writeBytes(path, v2));

        StoreFile other(path, "bob", secret("pw"));
        QCOMPARE(loadValues(other), QList<Text>({ "old" })); // unbound: any account's name opens it
        StoreFile store(path, "alice", secret("pw"));
        QCOMPARE(loadValues(store), QList<Text>({ "old" }));
        QCOMPARE(saveValues(store, { "new" }), StoreError::None);
        QCOMPARE(readBytes(path).at(8), char(3));
        StoreFile later(path, "bob", secret("pw"));
        StoreError error = StoreError::None;
        loadValues(later, &error);
        QCOMPARE(error, StoreError::WrongAccount);
        // The version 2 file is kept as the earlier version, and still opens.
        QCOMPARE(readBytes(path + ".1"), v2);
        QCOMPARE(loadValues(store, nullptr, 1), QList<Text>({ "old" }));
    }

    void bodyReaderSurvivesArbitraryBytes()
    {
        QTemporaryDir dir;
        StoreFile store(dir.filePath("s.edb"), "o", secret("k"));
        QCOMPARE(saveValues(store, { "x", "y", "z" }), StoreError::None);
        QByteArray file = readBytes(dir.filePath("s.edb"));
        StoreFormat::Key key;
        QByteArrayView view;
        QCOMPARE(StoreFormat::keyOf(file, "k", key), StoreError::None);
        QCOMPARE(StoreFormat::open(file, key, "o", view), StoreError::None);
        const QByteArray body = view.toByteArray();

        // A record count the bytes cannot hold is refused before a record is visited.
        QByteArray huge = body.first(body.size() - 9); // "a": u16 count, u8 name length, name, type, maximum
        huge.truncate(2 + 1 + 1 + 2 + 2);
        huge.append(QByteArray(4, char(0xff)));
        bool begun = false;
        QVERIFY(!StoreFormat::readBody(
            huge, 1, [&begun](int) { begun = true; }, [](const QByteArrayView*) {}));
        QVERIFY(!begun);

        QRandomGenerator random(4711);
        for (int round = 0; round < 3000; ++round) {
            QByteArray sample = body;
            for (int i = 0, changes = 1 + random.bounded(4); i < changes; ++i) {
                mutateOnce(sample, random);
                if (sample.isEmpty()) {
                    sample.append('\0');
                }
            }
            // A changed body may still be read; then it visits what it announced, each value within its field.
            int announced = -1;
            int visited = 0;
            const bool read = StoreFormat::readBody(
                sample, 1, [&announced](int n) { announced = n; },
                [&visited](const QByteArrayView* v) {
                    ++visited;
                    QVERIFY(v->size() <= 20);
                });
            QVERIFY(!read || visited == announced);
        }
    }

    // The key is derived once: saves keep the salt and cost it was made with and draw a fresh nonce.
    void saveKeepsSaltAndCostAndDrawsNonces()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("s.edb");
        const quint64 ops = crypto_pwhash_OPSLIMIT_MIN + 1;
        const quint64 mem = crypto_pwhash_MEMLIMIT_MIN * 2;
        StoreFormat::setKdfCost(ops, mem);
        StoreFile store(path, "o", secret("pw"));
        QCOMPARE(saveValues(store, { "c" }), StoreError::None);
        StoreFormat::setKdfCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        const QByteArray first = readBytes(path);
        QCOMPARE(qFromLittleEndian<quint64>(first.constData() + 16), ops);
        QCOMPARE(qFromLittleEndian<quint64>(first.constData() + 24), mem);
        QCOMPARE(qFromLittleEndian<quint32>(first.constData() + 12), StoreFormat::kArgon2id);

        QCOMPARE(saveValues(store, { "plain words" }), StoreError::None);
        const QByteArray second = readBytes(path);
        QCOMPARE(second.first(StoreFormat::kNonceOffset), first.first(StoreFormat::kNonceOffset));
        QVERIFY(second.mid(StoreFormat::kNonceOffset, 24) != first.mid(StoreFormat::kNonceOffset, 24));
        QVERIFY(!second.contains("plain words"));

        // Another copy opens it with the cost it was made with.
        StoreFile other(path, "o", secret("pw"));
        QCOMPARE(loadValues(other), QList<Text>({ "plain words" }));
    }

    // Every save keeps the file it replaces: three earlier versions, owner-only, the oldest dropped.
    void earlierVersionsAreKept()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("s.edb");
        const mode_t oldMask = ::umask(0);
        StoreFile store(path, "o", secret("pw"));
        QList<QByteArray> written;
        for (const Text value : { "v1", "v2", "v3", "v4", "v5" }) {
            QCOMPARE(saveValues(store, { value }), StoreError::None);
            written.prepend(readBytes(path));
        }
        ::umask(oldMask);
        QCOMPARE(entries(dir.path()), QStringList({ "s.edb", "s.edb.1", "s.edb.2", "s.edb.3" }));
        for (int v = 1; v <= 3; ++v) {
            QCOMPARE(readBytes(store.versionPath(v)), written.at(v));
            COMPARE_FILE_RIGHTS(store.versionPath(v), 0600);
            QCOMPARE(loadValues(store, nullptr, v), QList<Text>({ Text("v") + Text::number(5 - v) }));
        }
        COMPARE_FILE_RIGHTS(path, 0600);
        // Loading an earlier version leaves the store and its versions as they are.
        QCOMPARE(readBytes(path), written.at(0));
        QCOMPARE(saveValues(store, { "v6" }), StoreError::None);
        QCOMPARE(readBytes(store.versionPath(1)), written.at(0));
        // A store copied back readable by all (a backup restored with cp): the version it becomes is
        // owner-only all the same, though a hard link shares its mode.
        makeReadableByAll(path);
        QCOMPARE(saveValues(store, { "v7" }), StoreError::None);
        COMPARE_FILE_RIGHTS(store.versionPath(1), 0600);
        COMPARE_FILE_RIGHTS(path, 0600);
    }

    // A save never silently replaces a store it does not know: another copy's write, or any store when
    // none was read.
    void saveKnowsTheVersionItReplaces()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("s.edb");
        StoreFile first(path, "o", secret("pw"));
        StoreFile second(path, "o", secret("pw"));
        QCOMPARE(saveValues(first, { "A" }), StoreError::None); // no store yet: nothing to lose
        QCOMPARE(saveValues(second, { "B" }), StoreError::Changed); // none read, and one is there
        QCOMPARE(loadValues(second), QList<Text>({ "A" }));
        QCOMPARE(saveValues(second, { "B" }), StoreError::None);
        const QByteArray written = readBytes(path);
        QCOMPARE(saveValues(first, { "A2" }), StoreError::Changed);
        QCOMPARE(readBytes(path), written);
        QCOMPARE(saveValues(first, { "A2" }, true), StoreError::None);
        QCOMPARE(saveValues(second, { "B2" }), StoreError::Changed);
        // A store that went away is written again without a question.
        QVERIFY(QFile::remove(path));
        QCOMPARE(saveValues(second, { "B3" }), StoreError::None);
    }

    void setAsideKeepsTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("s.edb");
        StoreFile store(path, "o", secret("pw"));
        QCOMPARE(saveValues(store, { "x" }), StoreError::None);
        QVERIFY(writeBytes(path, "garbage"));
        QString aside;
        QCOMPARE(store.setAside(&aside), StoreError::None);
        QVERIFY(aside.startsWith("s.edb.unreadable-"));
        QCOMPARE(readBytes(dir.filePath(aside)), QByteArray("garbage"));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(saveValues(store, { "fresh" }), StoreError::None); // the store is known to be missing
        QCOMPARE(loadValues(store), QList<Text>({ "fresh" }));
        QString again;
        QCOMPARE(store.setAside(&again), StoreError::None);
        QVERIFY(again != aside); // a second one in the same second gets a name of its own
        QCOMPARE(entries(dir.path()).size(), 2);
    }

    // A FIFO, device or folder under the store's or its lock's name is refused at once, never opened.
    void onlyRegularFiles_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO as the store") << "s.edb"
                                           << "fifo";
        QTest::newRow("FIFO as the lock") << "s.edb.lock"
                                          << "fifo";
        QTest::newRow("folder as the store") << "s.edb"
                                             << "folder";
        QTest::newRow("folder as the lock") << "s.edb.lock"
                                            << "folder";
        QTest::newRow("device as the store") << "s.edb"
                                             << "device";
    }
    void onlyRegularFiles()
    {
        SKIP_WITHOUT_POSIX();
        QFETCH(QString, planted);
        QFETCH(QString, kind);
        const HangGuard guard;
        QTemporaryDir dir;
        const QString path = dir.filePath("s.edb");
        StoreFile store(path, "o", secret("pw"));
        QCOMPARE(saveValues(store, { "x" }), StoreError::None);
        const QString target = dir.filePath(planted);
        QFile::remove(target);
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkdir(target));
        } else {
            QCOMPARE(::symlink("/dev/zero", QFile::encodeName(target).constData()), 0);
        }
        StoreError error = StoreError::None;
        loadValues(store, &error);
        const StoreError expected = kind == "device" ? StoreError::SymbolicLink : StoreError::NotRegularFile;
        QCOMPARE(error, expected);
        QCOMPARE(saveValues(store, { "y" }, true), expected);
        QVERIFY(QFileInfo(target).isSymLink() || !QFileInfo(target).isFile());
    }

    void busyWhileALiveCopyHoldsTheLock()
    {
        SKIP_WITHOUT_POSIX();
        QTemporaryDir dir;
        const QString path = dir.filePath("s.edb");
        StoreFile store(path, "o", secret("pw"));
        QCOMPARE(saveValues(store, { "x" }), StoreError::None);
        const QByteArray before = readBytes(path);
        const pid_t holder = holdLockElsewhere(path, 7500);
        StoreError error = StoreError::None;
        loadValues(store, &error);
        QCOMPARE(error, StoreError::Busy);
        QCOMPARE(saveValues(store, { "y" }), StoreError::Busy);
        QCOMPARE(readBytes(path), before);
        int status = 0;
        QCOMPARE(::waitpid(holder, &status, 0), holder);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // A lock held for less than the wait is waited for.
        const pid_t brief = holdLockElsewhere(path, 800);
        QCOMPARE(saveValues(store, { "y" }), StoreError::None);
        QCOMPARE(::waitpid(brief, &status, 0), brief);
        QVERIFY(!QFile::exists(path + ".lock"));
    }

    // No lock is ever stale: what a killed copy left under the lock's name is taken at once.
    void lockLeftBehindIsTakenAtOnce_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty, just made") << QByteArray();
        QTest::newRow("a dead owner's id") << QByteArray("4194305\n");
        QTest::newRow("an old copy's lock file") << QByteArray("12345\ntavrinel\nhost\n");
    }
    void lockLeftBehindIsTakenAtOnce()
    {
        SKIP_WITHOUT_POSIX();
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath("s.edb");
        StoreFile store(path, "o", secret("pw"));
        QCOMPARE(saveValues(store, { "x" }), StoreError::None);
        QVERIFY(writeBytes(path + ".lock", content));
        // A process killed while holding the lock leaves it too.
        const pid_t holder = holdLockElsewhere(path, 60000);
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        QCOMPARE(saveValues(store, { "y" }), StoreError::None);
        QCOMPARE(loadValues(store), QList<Text>({ "y" }));
        QVERIFY(!QFile::exists(path + ".lock"));
    }

    void refusedWriteKeepsOldFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("folder gone") << "gone";
        QTest::newRow("read-only folder") << "read-only";
        QTest::newRow("full disk") << "full";
    }
    void refusedWriteKeepsOldFile()
    {
        QFETCH(QString, how);
        QTemporaryDir base;
        const QString dir = base.filePath("store");
        QVERIFY(QDir(base.path()).mkdir("store"));
        std::unique_ptr<SmallDisk> disk;
        if (how == "full") {
            disk = std::make_unique<SmallDisk>(dir);
            if (!disk->ok()) {
                QSKIP("mounting a small tmpfs needs root and permission to mount");
            }
        }
        QString path = dir + "/s.edb";
        StoreFile store(path, "o", secret("pw"));
        QCOMPARE(saveValues(store, { "old" }), StoreError::None);
        const QByteArray before = readBytes(path);
        std::unique_ptr<ReadOnlyFolder> readOnly;
        if (how == "gone") {
            QVERIFY(QDir(base.path()).rename("store", "moved"));
            path = base.filePath("moved/s.edb");
        } else if (how == "read-only") {
            readOnly = std::make_unique<ReadOnlyFolder>(dir);
            if (!readOnly->ok()) {
                QSKIP("cannot make a folder read-only here");
            }
        } else {
            QFile filler(dir + "/filler");
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size()) { }
            while (filler.write("f", 1) == 1) { }
        }
        QList<Text> many;
        for (int i = 0; i < 20000; ++i) {
            many.append(Text(20, 'b'));
        }
        const StoreError error = saveValues(store, how == "full" ? many : QList<Text> { "new" });
        QVERIFY(error == StoreError::WriteFailed || (how == "gone" && error == StoreError::Missing));
        QCOMPARE(readBytes(path), before);
        QStringList left = entries(QFileInfo(path).path());
        left.removeAll("filler");
        QVERIFY2(left == QStringList({ "s.edb" }), qPrintable(left.join(' ')));
        if (how == "read-only") {
            // Reading needs no lock file where none can be made.
            QCOMPARE(loadValues(store), QList<Text>({ "old" }));
        }
        readOnly.reset();
        if (how == "gone") {
            QVERIFY(QDir(base.path()).rename("moved", "store"));
        }
    }
};

QTEST_GUILESS_MAIN(TestStoreFile)
#include "TestStoreFile.moc"
