#include "store/RecordStore.h"
#include "store/StoreFiles.h"
#include "text/Gbk.h"

#include "support/Bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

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
        QVector<FieldDescription> fields(8);
        const QByteArray password("login password");

        StoreFiles::ensurePersonalStore(store, dir.path(), account, fields, password);
        QVERIFY(!store.hasCurrentStore());
        QCOMPARE(StoreFiles::personalStorePath(dir.path(), account), dir.filePath(fileName));
        QCOMPARE(entries(dir.path()), QStringList { fileName });

        QVERIFY(!StoreFiles::openPersonalStore(store, dir.path(), account, QByteArray()));
        QVERIFY(!StoreFiles::openPersonalStore(store, dir.path(), account, account + "pelvoru"));
        QVERIFY(StoreFiles::openPersonalStore(store, dir.path(), account, password));
        const QList<Text> expected { gbk("账号类别"), gbk("账号"), gbk("密码"), gbk("绑定手机号"), gbk("绑定邮箱"),
            gbk("防沉迷身份证"), gbk("防沉迷姓名"), gbk("网址") };
        QCOMPARE(store.fields().size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(store.fields().at(i).name, expected.at(i));
            QCOMPARE(store.fields().at(i).maxLength, 1024);
            QCOMPARE(fields.at(i).name, expected.at(i));
        }
        QVERIFY(store.addBlankRecord());
        QVERIFY(store.writeField(gbk("网址"), Text(1024, 'w')));
        store.closeStore();

        // An existing store is neither re-created nor emptied.
        StoreFiles::ensurePersonalStore(store, dir.path(), account, fields, "another password");
        QVERIFY(StoreFiles::openPersonalStore(store, dir.path(), account, password));
        QCOMPARE(store.recordCount(), 1);
        QCOMPARE(store.readField(8), Text(1024, 'w'));
    }

    void personalStoreForUnusableName()
    {
        QTemporaryDir dir;
        RecordStore store;
        QVector<FieldDescription> fields(8);
        StoreFiles::ensurePersonalStore(store, dir.path(), "a/b", fields, "pw");
        QVERIFY(!store.hasCurrentStore());
        QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        QVERIFY(!StoreFiles::openPersonalStore(store, dir.path(), "a/b", "pw"));
        QCOMPARE(store.lastError(), StoreError::Missing);
    }
};

QTEST_GUILESS_MAIN(TestStoreFiles)
#include "TestStoreFiles.moc"
