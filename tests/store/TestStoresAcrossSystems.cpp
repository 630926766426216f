// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Gbk.h"
#include "core/SecureBytes.h"
#include "store/PersonalStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A store written by the Linux build opens in the Windows build and the other way round: the files in
// tests/store/across/ were made by each build (this program run with --write DIR) and are opened by both.
namespace
{
    const char* const kAccount = "abc";
    const QByteArray kPassword = "zq9secret";

    // Both writeStore and the test use these rows, so the stored files must decode to exactly this
    // text, empty cells included; writeStore reads PersonalStore::FieldCount cells from each row.
    QList<QStringList> rows()
    {
        return { { "邮箱", "张三", "mima-123", "13800138000", "zhang@example.cn", "", "李四",
                     "https://mail.example.cn" },
            { "游戏", "玩家一号", "密码 with 空格", "", "", "11010519491231002X", "王五", "" } };
    }

    // The rows of the store in the folder, as text.
    QList<QStringList> load(const QString& runDir, StoreError* error)
    {
        PersonalStore store;
        QList<QStringList> loaded;
        *error = store.open(runDir, kAccount, SecureBytes::fromByteArray(kPassword));
        // load runs only when open succeeded; otherwise the error from open is returned with no
        // rows.
        if (*error == StoreError::None) {
            *error = store.load([](int) {},
                [&loaded](const PersonalStore::Values& values) {
                    QStringList row;
                    for (const QByteArrayView value : values) {
                        // Each cell is decoded from GBK, so the result compares as text with
                        // rows().
                        row << Gbk::decode(value.toByteArray());
                    }
                    loaded << row;
                });
        }
        return loaded;
    }
} // namespace

class TestStoresAcrossSystems : public QObject
{
    Q_OBJECT
private slots:
    void storeOpensOnEverySystem_data()
    {
        QTest::addColumn<QString>("madeBy");
        QTest::newRow("made by the Linux build") << "linux";
        QTest::newRow("made by the Windows build") << "windows";
    }
    void storeOpensOnEverySystem()
    {
        QFETCH(QString, madeBy);
        // The stored file is copied into a fresh temporary folder, so opening it never touches the
        // file under tests/store/across/, and QFile::copy finds no file in its way.
        QTemporaryDir run;
        const QString file = PersonalStore::pathFor(run.path(), kAccount);
        QVERIFY(QFile::copy(QStringLiteral(TAVRINEL_ACROSS_DIR "/%1/abcdata.edb").arg(madeBy), file));
        // The copy takes the source's permissions; this gives the owner read and write, and others
        // nothing.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        StoreError error = StoreError::None;
        const QList<QStringList> loaded = load(run.path(), &error);
        QCOMPARE(error, StoreError::None);
        QCOMPARE(loaded, rows());
    }
};

// Writes this build's store into DIR/abcdata.edb.
static int writeStore(const QString& dir)
{
    QDir().mkpath(dir);
    // A store left by an earlier run with this account is removed before open.
    QFile::remove(PersonalStore::pathFor(dir, kAccount));
    PersonalStore store;
    if (store.open(dir, kAccount, SecureBytes::fromByteArray(kPassword)) != StoreError::None) {
        return 1;
    }
    QList<QList<Text>> bytes;
    for (const QStringList& row : rows()) {
        QList<Text> cells;
        for (const QString& cell : row) {
            // Cells are encoded to GBK here, the reverse of the decode in load.
            cells << Gbk::encode(cell);
        }
        bytes << cells;
    }
    // save calls this with a row index; it fills every field of that row from the encoded cells.
    const auto valuesOf = [&bytes](int index, PersonalStore::Values& values) {
        for (int f = 0; f < PersonalStore::FieldCount; ++f) {
            values[size_t(f)] = bytes[index][f];
        }
    };
    // The result is the exit code: 0 when save succeeds, 1 otherwise.
    return store.save(int(bytes.size()), 256, valuesOf, true) == StoreError::None ? 0 : 1;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Only exactly `--write DIR` writes a store; any other arguments go to QTest.
    if (argc == 3 && qstrcmp(argv[1], "--write") == 0) {
        return writeStore(QString::fromLocal8Bit(argv[2]));
    }
    TestStoresAcrossSystems test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestStoresAcrossSystems.moc"
