#include "store/RecordStore.h"
#include "store/StoreFormat.h"

#include "support/FaultyDisk.h"
#include "support/StoreFixtures.h"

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

    // Where the files this process holds open in the folder lead ("... (deleted)" once gone from it).
    QStringList openInFolder(const QString& dir)
    {
        const QString prefix = QFileInfo(dir).canonicalFilePath() + QLatin1Char('/');
        QStringList targets;
        for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
            if (const QString target = fd.symLinkTarget(); target.startsWith(prefix)) {
                targets.append(target);
            }
        }
        return targets;
    }

    // Files held open in the folder that are gone from it: replaced, not yet let go.
    int heldReplaced(const QString& dir)
    {
        return int(openInFolder(dir).filter(QStringLiteral(" (deleted)")).size());
    }

    // Files held open in the store's folder besides the store and its lock: those being written, which
    // may have no name yet.
    int filesBeingWritten(const QString& store)
    {
        const QString path = QFileInfo(store).canonicalFilePath();
        QStringList open = openInFolder(QFileInfo(path).path());
        open.removeAll(path);
        open.removeAll(path + QStringLiteral(".lock"));
        return int(open.size());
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
        QTest::addColumn<bool>("firstVersion");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<Damage>("kind");
        QTest::addColumn<StoreError>("error");
        // Opening to replace the records checks the body's seal while they are made: the write refuses it.
        QTest::addColumn<bool>("refusedAtWrite");
        const QByteArray pw("secret");
        const QByteArray none;
        QTest::newRow("wrong password") << false << pw << QByteArray("Secret") << Damage::None
                                        << StoreError::WrongPassword << false;
        QTest::newRow("flipped body byte") << false << pw << pw << Damage::FlipBodyByte << StoreError::Damaged << true;
        QTest::newRow("flipped salt byte") << false << pw << pw << Damage::FlipSaltByte << StoreError::Damaged << false;
        QTest::newRow("flipped key check")
            << false << pw << pw << Damage::FlipCheckByte << StoreError::Damaged << false;
        QTest::newRow("flipped magic") << false << pw << pw << Damage::FlipMagic << StoreError::Damaged << false;
        QTest::newRow("cut at the end") << false << pw << pw << Damage::CutTail << StoreError::Damaged << false;
        QTest::newRow("cut inside the header")
            << false << pw << pw << Damage::CutIntoHeader << StoreError::Damaged << false;
        QTest::newRow("empty file") << false << pw << pw << Damage::Empty << StoreError::Damaged << false;
        QTest::newRow("byte appended") << false << pw << pw << Damage::AppendByte << StoreError::Damaged << false;
        QTest::newRow("next version") << false << pw << pw << Damage::NextVersion << StoreError::UnsupportedVersion
                                      << false;
        QTest::newRow("huge opslimit") << false << pw << pw << Damage::HugeOpsLimit << StoreError::UnsupportedVersion
                                       << false;
        QTest::newRow("huge memlimit") << false << pw << pw << Damage::HugeMemLimit << StoreError::UnsupportedVersion
                                       << false;
        QTest::newRow("opslimit below minimum")
            << false << pw << pw << Damage::ZeroOpsLimit << StoreError::UnsupportedVersion << false;
        QTest::newRow("unknown flag") << false << pw << pw << Damage::UnknownFlag << StoreError::UnsupportedVersion
                                      << false;
        // Without its flag the header's KDF fields no longer fit a store without password.
        QTest::newRow("password flag cleared")
            << false << pw << none << Damage::ClearPasswordFlag << StoreError::Damaged << false;
        // A key check that fits its header but not the key is what a wrong password looks like.
        QTest::newRow("forged key check")
            << false << pw << pw << Damage::ForgedKeyCheck << StoreError::WrongPassword << false;
        // The key check proves the key: a body the seal refuses is damaged.
        QTest::newRow("forged body") << false << pw << pw << Damage::ForgedBody << StoreError::Damaged << true;
        QTest::newRow("forged body, no password")
            << false << none << none << Damage::ForgedBody << StoreError::Damaged << true;
        QTest::newRow("flipped body byte, no password")
            << false << none << none << Damage::FlipBodyByte << StoreError::Damaged << true;

        // Version 1 files tell damage from a wrong key by a checksum of the whole file.
        QTest::newRow("version 1, wrong password")
            << true << pw << QByteArray("Secret") << Damage::None << StoreError::WrongPassword << false;
        QTest::newRow("version 1, flipped body byte")
            << true << pw << pw << Damage::FlipBodyByte << StoreError::Damaged << false;
        QTest::newRow("version 1, flipped salt byte")
            << true << pw << pw << Damage::FlipSaltByte << StoreError::Damaged << false;
        QTest::newRow("version 1, flipped checksum")
            << true << pw << pw << Damage::FlipCheckByte << StoreError::Damaged << false;
        QTest::newRow("version 1, huge opslimit")
            << true << pw << pw << Damage::HugeOpsLimit << StoreError::UnsupportedVersion << false;
        // A consistent checksum over a changed body: only the seal notices, as with a wrong password.
        QTest::newRow("version 1, forged body")
            << true << pw << pw << Damage::ForgedBody << StoreError::WrongPassword << false;
        QTest::newRow("version 1, forged body, no password")
            << true << none << none << Damage::ForgedBody << StoreError::Damaged << false;
    }
    void hostileFile()
    {
        QFETCH(bool, firstVersion);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, given);
        QFETCH(Damage, kind);
        QFETCH(StoreError, error);
        QFETCH(bool, refusedAtWrite);
        QTemporaryDir dir;
        const QString hostile = dir.filePath("hostile.edb");
        const QString good = dir.filePath("good.edb");
        makeStore(hostile, { "h1", "h2" }, password);
        makeStore(good, { "g" });
        const QByteArray made = readBytes(hostile);
        const QByteArray bytes = damage(firstVersion ? firstVersionFile(made, password) : made, kind);
        QVERIFY(writeBytes(hostile, bytes));

        QCOMPARE(RecordStore::inspect(bytes, given), error);
        {
            RecordStore replacing;
            QCOMPARE(replacing.openStoreToReplace(hostile, given), refusedAtWrite);
            if (refusedAtWrite) {
                QVERIFY(replacing.beginTransaction());
                QVERIFY(replacing.addBlankRecord());
                QVERIFY(!replacing.commitTransaction());
                QCOMPARE(replacing.lastError(), error);
                QVERIFY(!replacing.addBlankRecord()); // and every write after
                QCOMPARE(replacing.lastError(), error);
                QCOMPARE(replacing.recordCount(), 0);
            } else {
                QCOMPARE(replacing.lastError(), error);
                QVERIFY(!replacing.hasCurrentStore());
            }
        }
        RecordStore store;
        QVERIFY(store.openStore(good, QByteArray()));
        QVERIFY(!store.openStore(hostile, given));
        QCOMPARE(store.lastError(), error);
        QCOMPARE(store.currentPath(), QFileInfo(good).canonicalFilePath());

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
        const QByteArray body = StoreFormat::encodeBody(contents);
        StoreContents decoded;
        QVERIFY(StoreFormat::decodeBody(body, decoded));
        QCOMPARE(decoded.records.size(), 2);
        QCOMPARE(decoded.records.at(1).values.at(1), Text("xyz"));
        QVERIFY(decoded.records.at(1).deleted);

        // A record count the bytes cannot hold is refused before anything is reserved.
        QByteArray huge = StoreFormat::encodeBody({ contents.fields, {} });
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

        // The file opens with the cost it was made with; the next write uses the current cost
        // and a fresh salt and nonce.
        RecordStore store;
        QVERIFY(store.openStore(file, QByteArray("pw")));
        QVERIFY(store.writeField("a", "plain words"));
        const QByteArray second = readBytes(file);
        QCOMPARE(qFromLittleEndian<quint64>(second.constData() + StoreFormat::kOpsLimitOffset),
            quint64(crypto_pwhash_OPSLIMIT_MIN));
        QVERIFY(first.mid(StoreFormat::kSaltOffset, 16) != second.mid(StoreFormat::kSaltOffset, 16));
        QVERIFY(first.mid(StoreFormat::kNonceOffset, 24) != second.mid(StoreFormat::kNonceOffset, 24));
        // The record's bytes never appear in the clear.
        QVERIFY(!second.contains("plain words"));
    }

    // Files of the first version open as before, and the next write brings them to the current one.
    void firstVersionFileOpens_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<quint64>("opsLimit"); // the cost the file was made with
        QTest::newRow("password") << QByteArray("pw") << quint64(crypto_pwhash_OPSLIMIT_MIN);
        // Checked before its key is derived rather than beside it.
        QTest::newRow("password, costlier than ours") << QByteArray("pw") << quint64(crypto_pwhash_OPSLIMIT_MIN + 1);
        QTest::newRow("no password") << QByteArray() << quint64(crypto_pwhash_OPSLIMIT_MIN);
    }
    void firstVersionFileOpens()
    {
        QFETCH(QByteArray, password);
        QFETCH(quint64, opsLimit);
        QTemporaryDir dir;
        const QString file = dir.filePath("old.edb");
        RecordStore::setKdfCost(opsLimit, crypto_pwhash_MEMLIMIT_MIN);
        makeStore(file, { "x", "y" }, password);
        RecordStore::setKdfCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        const QByteArray old = firstVersionFile(readBytes(file), password);
        QCOMPARE(qFromLittleEndian<quint16>(old.constData() + StoreFormat::kVersionOffset), StoreFormat::kFirstVersion);
        QVERIFY(writeBytes(file, old));
        QCOMPARE(RecordStore::inspect(damage(old, Damage::FlipBodyByte), password), StoreError::Damaged);
        if (!password.isEmpty()) {
            QCOMPARE(RecordStore::inspect(old, "pW"), StoreError::WrongPassword);
        }

        RecordStore store;
        QVERIFY(store.openStore(file, password));
        QCOMPARE(store.recordCount(), 2);
        QCOMPARE(store.readField("a"), Text("x"));
        QCOMPARE(readBytes(file), old); // opening writes nothing
        QVERIFY(store.skipRecord());
        QVERIFY(store.writeField("b", "z"));
        store.closeStore();
        const QByteArray rewritten = readBytes(file);
        QCOMPARE(
            qFromLittleEndian<quint16>(rewritten.constData() + StoreFormat::kVersionOffset), StoreFormat::kVersion);
        StoreContents contents;
        QCOMPARE(StoreFormat::decode(rewritten, password, contents), StoreError::None);
        QCOMPARE(contents.records.size(), 2);
        QCOMPARE(contents.records.at(1).values, QVector<Text>({ "y", "z" }));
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
        QCOMPARE(store.lastErrorString(), QStringLiteral("磁盘拒绝写入"));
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

    // A store opened to replace its records, told how many are coming, writes its file as they come in.
    // The commit takes that write up only when the records are those announced; otherwise the store is
    // written as usual, and a refused write leaves the old file.
    void replaceWrittenAhead_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("records"); // appended, against 30,000 announced
        QTest::addColumn<bool>("writtenAhead"); // the write is under way once the records are in
        QTest::addColumn<bool>("inOneCall"); // appendRecords, or appendRecord for each
        for (const bool inOneCall : { false, true }) {
            const char* how = inOneCall ? "in one call" : "one by one";
            QTest::addRow("as announced, %s", how) << "" << 30000 << true << inOneCall;
            QTest::addRow("fewer records, %s", how) << "" << 29999 << true << inOneCall;
            QTest::addRow("one more record, %s", how) << "" << 30001 << false << inOneCall;
            QTest::addRow("a value cut to its field, %s", how) << "cut" << 30000 << true << inOneCall;
            QTest::addRow("a record changed, %s", how) << "changed" << 30000 << true << inOneCall;
            QTest::addRow("too few to write ahead, %s", how) << "" << 100 << false << inOneCall;
            QTest::addRow("rolled back, %s", how) << "rollback" << 30000 << true << inOneCall;
            QTest::addRow("closed without commit, %s", how) << "close" << 30000 << true << inOneCall;
            QTest::addRow("full disk, %s", how) << "full" << 30000 << true << inOneCall;
        }
    }
    void replaceWrittenAhead()
    {
        QFETCH(QString, how);
        QFETCH(int, records);
        QFETCH(bool, writtenAhead);
        QFETCH(bool, inOneCall);
        StoreFolder folder;
        if (!folder.make(how == "full")) {
            QSKIP("mounting a small tmpfs needs root and permission to mount");
        }
        const QString& dir = folder.dir;
        const QString file = dir + "/s.edb";
        makeStore(file, { "old" }, "pw");
        const QByteArray before = readBytes(file);
        const auto value = [](int r, char field) { return (Text(1, field) + Text::number(r)).leftJustified(20, '.'); };
        const int announced = records == 100 ? 100 : 30000;

        RecordStore store;
        QVERIFY(store.openStoreToReplace(file, QByteArray("pw")));
        if (how == "full") {
            QVERIFY(folder.fill());
        }
        QVERIFY(store.beginTransaction());
        store.reserveRecords(announced, qsizetype(announced) * 40);
        std::vector<std::array<Text, 2>> appended;
        for (int r = 0; r < records; ++r) {
            appended.push_back({ how == "cut" && r == 7 ? Text(21, 'c') : value(r, 'a'), value(r, 'b') });
        }
        if (inOneCall) {
            QVERIFY(store.appendRecords(records, [&appended](int r, QByteArrayView* values) {
                values[0] = appended[size_t(r)][0];
                values[1] = appended[size_t(r)][1];
            }));
        } else {
            for (const auto& [a, b] : appended) {
                const QByteArrayView values[] = { a, b };
                QVERIFY(store.appendRecord(values));
            }
        }
        QCOMPARE(filesBeingWritten(file), writtenAhead ? 1 : 0);
        if (how == "changed") {
            QVERIFY(store.writeField("a", "changed"));
            QCOMPARE(filesBeingWritten(file), 0); // that write is dropped
        }

        if (how == "rollback") {
            store.rollbackTransaction();
        } else if (how != "close") {
            QCOMPARE(store.commitTransaction(), how != "full");
            QCOMPARE(store.lastError(), how == "full" ? StoreError::WriteFailed : StoreError::None);
        }
        store.closeStore();
        QStringList left = entries(dir);
        left.removeAll("filler");
        QCOMPARE(left, QStringList({ "s.edb" }));
        if (how == "full" || how == "rollback" || how == "close") {
            QCOMPARE(readBytes(file), before);
            return;
        }
        QVERIFY(store.openStore(file, QByteArray("pw")));
        QCOMPARE(store.recordCount(), records);
        for (const int r : { 0, 7, records - 1 }) {
            for (int i = 0; i < r; ++i) {
                QVERIFY(store.skipRecord());
            }
            const Text a = how == "cut" && r == 7      ? Text(20, 'c')
                : how == "changed" && r == records - 1 ? Text("changed")
                                                       : value(r, 'a');
            QCOMPARE(store.readField("a"), a);
            QCOMPARE(store.readField("b"), value(r, 'b'));
            store.closeStore();
            QVERIFY(store.openStore(file, QByteArray("pw")));
        }
    }

    // A large file replaced by a write is held until its store closes and then let go on another thread,
    // so that neither the rename nor the lock's removal waits for the disk to take its space back.
    void replacedFileLetGoAfterClose_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("held");
        QTest::newRow("large store") << 30000 << true;
        QTest::newRow("small store") << 100 << false;
    }
    void replacedFileLetGoAfterClose()
    {
        QFETCH(int, records);
        QFETCH(bool, held);
        QTemporaryDir dir;
        const QString file = dir.filePath("s.edb");
        RecordStore store;
        const Text value(20, 'v');
        for (int write = 0; write < 2; ++write) {
            if (write == 0) {
                QVERIFY(store.createStore(file, { field("a"), field("b") }));
            }
            QVERIFY(store.openStoreToReplace(file, QByteArray()));
            QVERIFY(store.beginTransaction());
            QVERIFY(store.appendRecords(records, [&value](int, QByteArrayView* values) {
                values[0] = value;
                values[1] = value;
            }));
            QVERIFY(store.commitTransaction());
            // The first write replaced an empty store; the second one a large one when it wrote one.
            QCOMPARE(heldReplaced(dir.path()), write == 1 && held ? 1 : 0);
            store.closeStore();
            ReplacedFile::waitForLetGo();
            QCOMPARE(heldReplaced(dir.path()), 0);
        }
        QVERIFY(store.openStore(file, QByteArray()));
        QCOMPARE(store.recordCount(), records);
    }

    void lockInReadOnlyFolderIsNotBusy()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("s.edb");
        makeStore(file, { "x" });
        ReadOnlyFolder readOnly(dir.path());
        if (!readOnly.ok()) {
            QSKIP("cannot make a folder read-only here");
        }
        RecordStore store;
        QVERIFY(!store.openStore(file, QByteArray()));
        QCOMPARE(store.lastError(), StoreError::WriteFailed);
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

    void deadOwnersLockIsTakenOver()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("stale.edb");
        makeStore(file, { "x" });

        // A lock file as this process would write it, but owned by a process id that cannot exist.
        QByteArray content;
        {
            QLockFile probe(file + ".lock");
            QVERIFY(probe.tryLock(0));
            content = readBytes(file + ".lock");
            probe.unlock();
        }
        bool ok = false;
        const qint64 pidMax = readBytes("/proc/sys/kernel/pid_max").trimmed().toLongLong(&ok);
        QVERIFY(ok);
        const qsizetype endOfPid = content.indexOf('\n');
        QVERIFY(endOfPid > 0);
        content.replace(0, endOfPid, QByteArray::number(pidMax + 1));
        QVERIFY(writeBytes(file + ".lock", content));

        RecordStore store;
        QVERIFY(store.openStore(file, QByteArray()));
        QCOMPARE(store.recordCount(), 1);
        QVERIFY(store.addBlankRecord());
    }
};

QTEST_GUILESS_MAIN(TestStoreFile)
#include "TestStoreFile.moc"
