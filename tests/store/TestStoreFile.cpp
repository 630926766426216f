#include "store/RecordStore.h"
#include "store/StoreFormat.h"

#include "support/FaultyDisk.h"
#include "support/StoreFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sodium.h>

#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(StoreError)

using namespace StoreFixtures;

namespace
{
    int permissionBits(const QString& path)
    {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

    QStringList entries(const QString& dir)
    {
        return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    enum class Damage {
        None,
        FlipBodyByte,
        FlipSaltByte,
        FlipCheckByte,
        ForgedKeyCheck,
        FlipMagic,
        CutTail,
        CutIntoHeader,
        Empty,
        AppendByte,
        NextVersion,
        HugeOpsLimit,
        HugeMemLimit,
        ZeroOpsLimit,
        UnknownFlag,
        ClearPasswordFlag,
        ForgedBody,
    };

    QByteArray damage(QByteArray file, Damage kind)
    {
        switch (kind) {
        case Damage::None:
            break;
        case Damage::FlipBodyByte:
            file[file.size() - 20] = char(file.at(file.size() - 20) ^ 0x01);
            break;
        case Damage::FlipSaltByte:
            file[StoreFormat::kSaltOffset + 3] = char(file.at(StoreFormat::kSaltOffset + 3) ^ 0x80);
            break;
        case Damage::FlipCheckByte:
            file[StoreFormat::kKeyCheckOffset + 3] = char(file.at(StoreFormat::kKeyCheckOffset + 3) ^ 0x01);
            break;
        case Damage::ForgedKeyCheck:
            file[StoreFormat::kKeyCheckOffset + 3] = char(file.at(StoreFormat::kKeyCheckOffset + 3) ^ 0x01);
            reseal(file);
            break;
        case Damage::FlipMagic:
            file[0] = 'X';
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
            qToLittleEndian<quint16>(StoreFormat::kVersion + 1, file.data() + StoreFormat::kVersionOffset);
            break;
        case Damage::HugeOpsLimit:
            qToLittleEndian<quint64>(Q_UINT64_C(1) << 40, file.data() + StoreFormat::kOpsLimitOffset);
            reseal(file);
            break;
        case Damage::HugeMemLimit:
            qToLittleEndian<quint64>(Q_UINT64_C(1) << 40, file.data() + StoreFormat::kMemLimitOffset);
            reseal(file);
            break;
        case Damage::ZeroOpsLimit:
            qToLittleEndian<quint64>(0, file.data() + StoreFormat::kOpsLimitOffset);
            reseal(file);
            break;
        case Damage::UnknownFlag:
            qToLittleEndian<quint16>(3, file.data() + StoreFormat::kFlagsOffset);
            reseal(file);
            break;
        case Damage::ClearPasswordFlag:
            qToLittleEndian<quint16>(0, file.data() + StoreFormat::kFlagsOffset);
            reseal(file);
            break;
        case Damage::ForgedBody:
            file[file.size() - 1] = char(file.at(file.size() - 1) ^ 0x01);
            reseal(file);
            break;
        }
        return file;
    }

    // A folder "store" for a store file, on a small disk of its own when asked for.
    struct StoreFolder {
        QTemporaryDir base;
        QString dir = base.filePath("store");
        std::unique_ptr<SmallDisk> disk;

        // False when the small disk cannot be made here.
        bool make(bool small)
        {
            if (!QDir(base.path()).mkdir("store")) {
                return false;
            }
            if (small) {
                disk = std::make_unique<SmallDisk>(dir);
                return disk->ok();
            }
            return true;
        }
        // Fills the disk up to the last byte, with a file named "filler".
        bool fill() const
        {
            QFile filler(dir + "/filler");
            if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
                return false;
            }
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size()) { }
            while (filler.write("f", 1) == 1) { }
            return true;
        }
    };
} // namespace

Q_DECLARE_METATYPE(Damage)

class TestStoreFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    void makeStore(const QString& file, const QList<Text>& values, const QByteArray& password = {})
    {
        RecordStore store;
        StoreFixtures::makeStore(store, file, values, password);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(sodium_init() >= 0);
        RecordStore::setKdfCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    }

    void hostileFile_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<Damage>("kind");
        QTest::addColumn<StoreError>("error");
        const QByteArray pw("secret");
        const QByteArray none;
        QTest::newRow("wrong password") << pw << QByteArray("Secret") << Damage::None << StoreError::WrongPassword;
        QTest::newRow("flipped body byte") << pw << pw << Damage::FlipBodyByte << StoreError::Damaged;
        QTest::newRow("flipped salt byte") << pw << pw << Damage::FlipSaltByte << StoreError::Damaged;
        QTest::newRow("flipped key check") << pw << pw << Damage::FlipCheckByte << StoreError::Damaged;
        QTest::newRow("flipped magic") << pw << pw << Damage::FlipMagic << StoreError::Damaged;
        QTest::newRow("cut at the end") << pw << pw << Damage::CutTail << StoreError::Damaged;
        QTest::newRow("cut inside the header") << pw << pw << Damage::CutIntoHeader << StoreError::Damaged;
        QTest::newRow("empty file") << pw << pw << Damage::Empty << StoreError::Damaged;
        QTest::newRow("byte appended") << pw << pw << Damage::AppendByte << StoreError::Damaged;
        QTest::newRow("next version") << pw << pw << Damage::NextVersion << StoreError::UnsupportedVersion;
        QTest::newRow("huge opslimit") << pw << pw << Damage::HugeOpsLimit << StoreError::UnsupportedVersion;
        QTest::newRow("huge memlimit") << pw << pw << Damage::HugeMemLimit << StoreError::UnsupportedVersion;
        QTest::newRow("opslimit below minimum") << pw << pw << Damage::ZeroOpsLimit << StoreError::UnsupportedVersion;
        QTest::newRow("unknown flag") << pw << pw << Damage::UnknownFlag << StoreError::UnsupportedVersion;
        // Without its flag the header's KDF fields no longer fit a store without password.
        QTest::newRow("password flag cleared") << pw << none << Damage::ClearPasswordFlag << StoreError::Damaged;
        // A key check that fits its header but not the key is what a wrong password looks like.
        QTest::newRow("forged key check") << pw << pw << Damage::ForgedKeyCheck << StoreError::WrongPassword;
        // The key check proves the key: a body the seal refuses is damaged.
        QTest::newRow("forged body") << pw << pw << Damage::ForgedBody << StoreError::Damaged;
        QTest::newRow("forged body, no password") << none << none << Damage::ForgedBody << StoreError::Damaged;
        QTest::newRow("flipped body byte, no password") << none << none << Damage::FlipBodyByte << StoreError::Damaged;
    }
    void hostileFile()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, given);
        QFETCH(Damage, kind);
        QFETCH(StoreError, error);
        QTemporaryDir dir;
        const QString hostile = dir.filePath("hostile.edb");
        const QString good = dir.filePath("good.edb");
        makeStore(hostile, { "h1", "h2" }, password);
        makeStore(good, { "g" });
        const QByteArray made = readBytes(hostile);
        const QByteArray bytes = damage(made, kind);
        QVERIFY(writeBytes(hostile, bytes));

        QCOMPARE(RecordStore::inspect(bytes, given), error);
        RecordStore store;
        QVERIFY(store.openStore(good, QByteArray()));
        QVERIFY(!store.openStore(hostile, given));
        QCOMPARE(store.lastError(), error);
        QCOMPARE(store.currentPath(), QFileInfo(good).absoluteFilePath());

        // Later work, on the current store and with none, never touches the refused file.
        QVERIFY(store.addBlankRecord());
        QVERIFY(store.writeField("a", "later"));
        QVERIFY(store.deleteAllRecords());
        QVERIFY(store.purgeDeleted());
        QVERIFY(!store.openStore(hostile, given));
        store.closeStore();
        QVERIFY(!store.addBlankRecord());
        QVERIFY(!store.setStorePassword(QByteArray("x")));
        QVERIFY(!store.openStore(hostile, given));
        QCOMPARE(readBytes(hostile), bytes);
        QCOMPARE(entries(dir.path()), QStringList({ "good.edb", "hostile.edb" }));
    }

    void decoderSurvivesArbitraryBytes()
    {
        const QByteArray key("k");
        const QString file = m_dir.filePath("fuzz.edb");
        makeStore(file, { "x", "y", "z" }, key);
        const QByteArray valid = readBytes(file);
        QCOMPARE(RecordStore::inspect(valid, key), StoreError::None);

        StoreContents contents;
        contents.fields = { field("a", 4), field("B", 3) };
        contents.records = { { { "ab", "c" }, false }, { { "", "xyz" }, true } };
        const QByteArray body = encodeBody(contents);
        StoreContents decoded;
        QVERIFY(StoreFormat::decodeBody(body, decoded));
        QCOMPARE(decoded.records.size(), 2);
        QCOMPARE(decoded.records.at(1).values.at(1), Text("xyz"));
        QVERIFY(decoded.records.at(1).deleted);

        // A record count the bytes cannot hold is refused before anything is reserved.
        QByteArray huge = encodeBody({ contents.fields, {} });
        qToLittleEndian<quint32>(0xffffffffu, huge.data() + huge.size() - 4);
        QVERIFY(!StoreFormat::decodeBody(huge, decoded));

        QRandomGenerator random(4711);
        for (int round = 0; round < 3000; ++round) {
            QByteArray sample = (round % 3 == 0) ? valid : body;
            const int changes = 1 + random.bounded(4);
            for (int i = 0; i < changes; ++i) {
                mutateOnce(sample, random);
                if (sample.isEmpty()) {
                    sample.append('\0');
                }
            }
            if (round % 3 == 0) {
                QVERIFY(RecordStore::inspect(sample, key) != StoreError::None || sample == valid);
                continue;
            }
            // A changed body may still parse; then it must keep every rule of a store.
            StoreContents out;
            if (StoreFormat::decodeBody(sample, out)) {
                QVERIFY(StoreFormat::validFields(out.fields));
                for (const StoreRecord& r : out.records) {
                    QCOMPARE(r.values.size(), out.fields.size());
                    for (int f = 0; f < out.fields.size(); ++f) {
                        QVERIFY(r.values.at(f).size() <= out.fields.at(f).maxLength);
                    }
                }
            }
        }
    }

    void headerRecordsItsCost()
    {
        const QString file = m_dir.filePath("cost.edb");
        const quint64 ops = crypto_pwhash_OPSLIMIT_MIN + 1;
        const quint64 mem = crypto_pwhash_MEMLIMIT_MIN * 2;
        RecordStore::setKdfCost(ops, mem);
        makeStore(file, { "c" }, "pw");
        RecordStore::setKdfCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        const QByteArray first = readBytes(file);
        QCOMPARE(qFromLittleEndian<quint64>(first.constData() + StoreFormat::kOpsLimitOffset), ops);
        QCOMPARE(qFromLittleEndian<quint64>(first.constData() + StoreFormat::kMemLimitOffset), mem);
        QCOMPARE(qFromLittleEndian<quint32>(first.constData() + StoreFormat::kAlgorithmOffset),
            quint32(crypto_pwhash_ALG_ARGON2ID13));

        // A file costlier than ours is judged as any other.
        QCOMPARE(RecordStore::inspect(damage(first, Damage::FlipBodyByte), "pw"), StoreError::Damaged);
        QCOMPARE(RecordStore::inspect(first, "pW"), StoreError::WrongPassword);
        QCOMPARE(RecordStore::inspect(first, "pw"), StoreError::None);

        // The file opens with the cost it was made with; the next write keeps its key, salt and cost and
        // draws a fresh nonce.
        RecordStore store;
        QVERIFY(store.openStore(file, QByteArray("pw")));
        QVERIFY(store.writeField("a", "plain words"));
        const QByteArray second = readBytes(file);
        QCOMPARE(qFromLittleEndian<quint64>(second.constData() + StoreFormat::kOpsLimitOffset), ops);
        QCOMPARE(first.mid(StoreFormat::kSaltOffset, 16), second.mid(StoreFormat::kSaltOffset, 16));
        QVERIFY(first.mid(StoreFormat::kNonceOffset, 24) != second.mid(StoreFormat::kNonceOffset, 24));
        // The record's bytes never appear in the clear.
        QVERIFY(!second.contains("plain words"));
    }

    void ownerOnlyPermissions()
    {
        const mode_t oldMask = ::umask(0);
        const QString file = m_dir.filePath("private.edb");
        RecordStore store;
        const bool created = store.createStore(file, { field("a") });
        const int afterCreate = permissionBits(file);
        ::chmod(QFile::encodeName(file).constData(), 0644);
        const bool opened = store.openStore(file, QByteArray());
        const bool written = opened && store.addBlankRecord() && store.setStorePassword(QByteArray("p"));
        const int afterWrite = permissionBits(file);
        ::umask(oldMask);
        QVERIFY(created);
        QVERIFY(written);
        QCOMPARE(afterCreate, 0600);
        QCOMPARE(afterWrite, 0600);
    }

    void refusedWriteKeepsOldFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("inTransaction");
        QTest::newRow("folder gone, single change") << "gone" << false;
        QTest::newRow("folder gone, transaction") << "gone" << true;
        QTest::newRow("read-only folder, single change") << "read-only" << false;
        QTest::newRow("read-only folder, transaction") << "read-only" << true;
        QTest::newRow("full disk, single change") << "full" << false;
        QTest::newRow("full disk, transaction") << "full" << true;
    }
    void refusedWriteKeepsOldFile()
    {
        QFETCH(QString, how);
        QFETCH(bool, inTransaction);
        StoreFolder folder;
        if (!folder.make(how == "full")) {
            QSKIP("mounting a small tmpfs needs root and permission to mount");
        }
        const QTemporaryDir& base = folder.base;
        const QString& dir = folder.dir;
        QString file = dir + "/s.edb";
        makeStore(file, { "old" }, "pw");
        const QByteArray before = readBytes(file);

        RecordStore store;
        QVERIFY(store.openStore(file, QByteArray("pw")));
        std::unique_ptr<ReadOnlyFolder> readOnly;
        if (how == "gone") {
            QVERIFY(QDir(base.path()).rename("store", "moved"));
            file = base.filePath("moved/s.edb");
        } else if (how == "read-only") {
            readOnly = std::make_unique<ReadOnlyFolder>(dir);
            if (!readOnly->ok()) {
                QSKIP("cannot make a folder read-only here");
            }
        } else {
            QVERIFY(folder.fill());
        }
        const Text big(20, 'b');
        bool ok = false;
        if (inTransaction) {
            QVERIFY(store.beginTransaction());
            for (int i = 0; i < 20000; ++i) {
                QVERIFY(store.addBlankRecord());
                QVERIFY(store.writeField("a", big));
                QVERIFY(store.writeField("b", big));
            }
            ok = store.commitTransaction();
        } else {
            ok = store.writeField("a", "new");
        }
        QVERIFY(!ok);
        QCOMPARE(store.lastError(), StoreError::WriteFailed);
        QCOMPARE(store.lastErrorString(), QStringLiteral("磁盘或文件夹拒绝写入"));
        QVERIFY(!store.inTransaction());
        // The open store is back as it is on disk, and the disk as it was.
        QCOMPARE(store.recordCount(), 1);
        QCOMPARE(store.readField("a"), Text("old"));
        QCOMPARE(readBytes(file), before);
        QStringList left = entries(QFileInfo(file).path());
        left.removeAll("filler");
        QCOMPARE(left, QStringList({ "s.edb", "s.edb.lock" }));

        if (how == "full") {
            // With room again the same change goes through.
            QVERIFY(QFile::remove(dir + "/filler"));
            QVERIFY(store.writeField("a", "new"));
            store.closeStore();
            QVERIFY(store.openStore(file, QByteArray("pw")));
            QCOMPARE(store.readField("a"), Text("new"));
        }
        readOnly.reset();
        if (how == "gone") {
            QVERIFY(QDir(base.path()).rename("moved", "store"));
        }
        store.closeStore();
        QVERIFY(!QFile::exists(dir + "/s.edb.lock"));
    }

    void readOnlyFolderReadsAndRefusesWrites()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("s.edb");
        makeStore(file, { "x" });
        ReadOnlyFolder readOnly(dir.path());
        if (!readOnly.ok()) {
            QSKIP("cannot make a folder read-only here");
        }
        // Reading needs no lock file where none can be made; writing is refused as the folder refuses it.
        RecordStore store;
        QVERIFY(store.openStore(file, QByteArray()));
        QCOMPARE(store.recordCount(), 1);
        QCOMPARE(store.readField("a"), Text("x"));
        QVERIFY(!store.addBlankRecord());
        QCOMPARE(store.lastError(), StoreError::WriteFailed);
        QCOMPARE(store.recordCount(), 1);
        store.closeStore();
        QVERIFY(!store.createStore(file, { field("a") }));
        QCOMPARE(store.lastError(), StoreError::WriteFailed);
    }

    void secondCopyIsBusy()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("shared.edb");
        makeStore(file, { "x" });
        RecordStore first;
        RecordStore second;
        QVERIFY(first.openStore(file, QByteArray()));
        const QByteArray before = readBytes(file);

        QVERIFY(!second.openStore(file, QByteArray()));
        QCOMPARE(second.lastError(), StoreError::Busy);
        QCOMPARE(second.lastErrorString(), QStringLiteral("数据文件正被另一个程序使用"));
        QVERIFY(!second.createStore(file, { field("z") }));
        QCOMPARE(second.lastError(), StoreError::Busy);
        QCOMPARE(readBytes(file), before);

        QVERIFY(first.addBlankRecord()); // the holder still works
        first.closeStore();
        QVERIFY(second.openStore(file, QByteArray()));
        QCOMPARE(second.recordCount(), 2);
        second.closeStore();
        QVERIFY(!QFile::exists(file + ".lock"));
    }

    // A lock that cannot be anyone's is taken over; one that may be a live copy's is not.
    void staleLocks_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("takenOver");
        QTest::newRow("owner not running") << "dead owner" << 0 << true;
        // Left by a copy killed between creating the lock file and writing its id into it.
        QTest::newRow("no owner, old") << "empty" << 3600 << true;
        QTest::newRow("no owner, just made") << "empty" << 0 << false;
        QTest::newRow("live owner, old") << "live owner" << 3600 << false;
    }
    void staleLocks()
    {
        QFETCH(QString, lock);
        QFETCH(int, ageSeconds);
        QFETCH(bool, takenOver);
        QTemporaryDir dir;
        const QString file = dir.filePath("stale.edb");
        const QString lockFile = file + ".lock";
        makeStore(file, { "x" });
        RecordStore owner;
        if (lock == "live owner") {
            QVERIFY(owner.openStore(file, QByteArray()));
            QCOMPARE(permissionBits(lockFile), 0600);
        } else if (lock == "empty") {
            QVERIFY(writeBytes(lockFile, {}));
        } else {
            // A lock file as this process would write it, but owned by a process id that cannot exist.
            QByteArray content;
            {
                QLockFile probe(lockFile);
                QVERIFY(probe.tryLock(0));
                content = readBytes(lockFile);
                probe.unlock();
            }
            bool ok = false;
            const qint64 pidMax = readBytes("/proc/sys/kernel/pid_max").trimmed().toLongLong(&ok);
            QVERIFY(ok);
            const qsizetype endOfPid = content.indexOf('\n');
            QVERIFY(endOfPid > 0);
            content.replace(0, endOfPid, QByteArray::number(pidMax + 1));
            QVERIFY(writeBytes(lockFile, content));
        }
        if (ageSeconds > 0) {
            QFile aged(lockFile);
            QVERIFY(aged.open(QIODevice::ReadWrite));
            QVERIFY(
                aged.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
        }

        RecordStore store;
        QCOMPARE(store.openStore(file, QByteArray()), takenOver);
        if (takenOver) {
            QCOMPARE(store.recordCount(), 1);
            QVERIFY(store.addBlankRecord());
        } else {
            QCOMPARE(store.lastError(), StoreError::Busy);
        }
    }
};

QTEST_GUILESS_MAIN(TestStoreFile)
#include "TestStoreFile.moc"
