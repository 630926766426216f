// SPDX-License-Identifier: GPL-3.0-or-later

#include "FuzzChecks.h"

#include "core/Gbk.h"
#include "core/ProfileFile.h"
#include "exchange/CsvFormat.h"
#include "exchange/ExchangeFormat.h"
#include "store/StoreFormat.h"

#include "support/Bytes.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>

namespace
{
    // Pairs a target's directory name with the check that replays one input; replay's data column
    // stores an index into targets.
    struct Target {
        const char* name;
        FuzzChecks::Check check;
    };

    const Target targets[] = {
        { "fuzz_exchange_split", &FuzzChecks::exchangeSplit },
        { "fuzz_store_file", &FuzzChecks::storeFile },
        { "fuzz_profile_file", &FuzzChecks::profileFile },
        { "fuzz_csv", &FuzzChecks::csvParse },
    };

    // The seeds of a target and the inputs it once failed on, each with its kind.
    QList<QPair<QString, QString>> inputsOf(const char* target)
    {
        QList<QPair<QString, QString>> inputs;
        // Seeds are listed before findings; both roots are directories fixed at build time,
        // holding one subdirectory per target.
        const QPair<QString, QString> roots[] = {
            { QStringLiteral("seed"), QStringLiteral(TAVRINEL_FUZZ_SEEDS) },
            { QStringLiteral("finding"), QStringLiteral(TAVRINEL_FUZZ_FINDINGS) },
        };
        for (const auto& [kind, root] : roots) {
            const QDir dir(root + QLatin1Char('/') + QLatin1String(target));
            // Only files, sorted by name, so the data rows keep a stable order from run to run.
            for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
                inputs.append({ kind, dir.filePath(name) });
        }
        return inputs;
    }

    // How many seeds of a target pass a test: a corpus that no longer reaches its parser is stale.
    qsizetype countSeeds(const char* target, const std::function<bool(const QByteArray&)>& reaches)
    {
        qsizetype count = 0;
        const QDir dir(QStringLiteral(TAVRINEL_FUZZ_SEEDS) + QLatin1Char('/') + QLatin1String(target));
        // Every file is read whole and tested; a seed that fails to reach the parser adds nothing.
        for (const QString& name : dir.entryList(QDir::Files))
            count += reaches(readBytes(dir.filePath(name))) ? 1 : 0;
        return count;
    }
} // namespace

class TestFuzzRegressions : public QObject
{
    Q_OBJECT
private slots:
    void replay_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("path");
        for (int t = 0; t < int(std::size(targets)); ++t) {
            const QList<QPair<QString, QString>> inputs = inputsOf(targets[t].name);
            // A target with neither seeds nor findings fails here instead of quietly replaying
            // nothing.
            QVERIFY2(!inputs.isEmpty(), targets[t].name);
            for (const auto& [kind, path] : inputs) {
                // Row names join target, kind and file name, so a failing row points straight at
                // its input file.
                QTest::addRow("%s %s %s", targets[t].name, qPrintable(kind), qPrintable(QFileInfo(path).fileName()))
                    << t << path;
            }
        }
    }
    void replay()
    {
        QFETCH(int, target);
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QByteArray bytes = file.readAll();
        QString failure;
        // The check fills failure with its reason, which becomes the message when it returns
        // false.
        QVERIFY2(targets[target].check(bytes, &failure), qPrintable(failure));
    }

    // The seeds must lead each fuzzer past the first refusal into the parser's depth.
    void seedsReachTheirParsers()
    {
        // Needs three seeds that open with the fuzz password without error and yield at least one
        // record.
        QVERIFY(countSeeds("fuzz_store_file", [](const QByteArray& bytes) {
            int records = 0;
            return FuzzChecks::openStore(bytes, FuzzChecks::storePassword, &records) == StoreError::None && records > 0;
        }) >= 3); // version 2, version 3 under Argon2id and under the keyed hash
        QVERIFY(countSeeds("fuzz_store_file", [](const QByteArray& bytes) {
            int records = 0;
            // Reads the body alone with the fuzz fields, counting records through the callback;
            // one seed with a record is enough.
            return StoreFormat::readBody(
                       bytes, FuzzChecks::storeFields, [](int) {}, [&records](const QByteArrayView*) { ++records; })
                && records > 0;
        }) > 0);
        QVERIFY(countSeeds("fuzz_exchange_split", [](const QByteArray& bytes) {
            // At least one seed must split into enough items for two or more whole rows.
            return ExchangeFormat::wholeRows(ExchangeFormat::split(bytes).size()) >= 2;
        }) > 0);
        QVERIFY(countSeeds("fuzz_csv", [](const QByteArray& bytes) {
            QList<QStringList> records;
            int line = 0;
            const bool whole = CsvFormat::parse(
                CsvFormat::decode(bytes), [&records](const QStringList& fields) { records.append(fields); }, &line);
            // A seed counts only when the whole text parses into two or more records, the first
            // with at least two fields.
            return whole && records.size() >= 2 && records.first().size() >= 2;
        }) > 0);
        QVERIFY(countSeeds("fuzz_profile_file", [](const QByteArray& bytes) {
            const Text name = Gbk::encode(QStringLiteral("是否保存"));
            // The same GBK text serves as section and key name, and the seed must hold the
            // expected GBK value under it.
            return ProfileFile::readKeyFromBytes(bytes, name, name) == Gbk::encode(QStringLiteral("是"));
        }) > 0);
    }

    // What the profile fuzzer found: a file ending in a lone CR kept it inside the next line written.
    void loneCarriageReturnAtTheEnd_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("after");
        // The text ends in "[a" and a lone CR; writing k into section a only completes the CR to
        // CRLF and appends the key, adding no section line.
        QTest::newRow("new key after a section line")
            << QByteArray("[a\r") << QByteArray("a") << QByteArray("[a\r\nk=v\r\n");
        // Here the lone CR ends the key line x=1; it is completed before the new section and its
        // key are appended.
        QTest::newRow("new section after a key line")
            << QByteArray("[b]\r\nx=1\r") << QByteArray("a") << QByteArray("[b]\r\nx=1\r\n[a]\r\nk=v\r\n");
    }
    void loneCarriageReturnAtTheEnd()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, after);
        QCOMPARE(ProfileFile::writeKeyToBytes(before, section, "k", "v"), after);
        // The write must leave existing keys as they read before: x in section b gives the same
        // from both texts.
        QCOMPARE(ProfileFile::readKeyFromBytes(after, "b", "x"), ProfileFile::readKeyFromBytes(before, "b", "x"));
    }
};

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "TestFuzzRegressions.moc"
