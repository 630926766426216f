#include "accounts/AccountDirectory.h"
#include "accounts/AccountOperations.h"
#include "core/RunDirectory.h"
#include "core/Settings.h"
#include "store/RecordStore.h"
#include "store/StoreFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

using Kind = AccountOperations::Outcome::Kind;
Q_DECLARE_METATYPE(Kind)

// Sign-in and registration against a real account directory: every outcome leaves the directory closed,
// so the next operation (or another copy of the program) can open it.
class TestAccountOperations : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        RunDirectory::set(m_dir.path());
        AccountDirectory::setVerifierCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        QVERIFY(AccountOperations::prepareAccountDirectory()); // the first start creates it
        QVERIFY(!AccountOperations::prepareAccountDirectory());
        QVERIFY(!RecordStore::shared().hasCurrentStore());
        QCOMPARE(AccountOperations::registerAccount("alice", "abc123", "abc123").kind, Kind::Done);
    }

    void registration_data()
    {
        QTest::addColumn<QByteArray>("account");
        QTest::addColumn<QByteArray>("confirmation");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("new name") << QByteArray("bob") << QByteArray("abc123") << Kind::Done
                                  << QStringLiteral("注册成功");
        QTest::newRow("taken name") << QByteArray("alice") << QByteArray("abc123") << Kind::Refused
                                    << QStringLiteral("该账号已经被注册");
        QTest::newRow("confirmation differs")
            << QByteArray("carol") << QByteArray("abc124") << Kind::Refused << QString();
    }
    void registration()
    {
        QFETCH(QByteArray, account);
        QFETCH(QByteArray, confirmation);
        QFETCH(Kind, kind);
        QFETCH(QString, message);
        const AccountOperations::Outcome outcome = AccountOperations::registerAccount(account, "abc123", confirmation);
        QCOMPARE(outcome.kind, kind);
        QVERIFY(!outcome.message.isEmpty());
        if (!message.isEmpty()) {
            QCOMPARE(outcome.message, message);
        }
        QCOMPARE(outcome.heading(), QStringLiteral("提示 :"));
        QVERIFY(!RecordStore::shared().hasCurrentStore());
    }

    void signIn_data()
    {
        QTest::addColumn<QByteArray>("account");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("right") << QByteArray("alice") << QByteArray("abc123") << Kind::Done
                               << QStringLiteral("登录成功");
        QTest::newRow("wrong password") << QByteArray("alice") << QByteArray("abc12") << Kind::Failed
                                        << QStringLiteral("密码或账户错误");
        QTest::newRow("unknown account") << QByteArray("dave") << QByteArray("abc123") << Kind::Failed
                                         << QStringLiteral("密码或账户错误");
    }
    void signIn()
    {
        QFETCH(QByteArray, account);
        QFETCH(QByteArray, password);
        QFETCH(Kind, kind);
        QFETCH(QString, message);
        const AccountOperations::Outcome outcome = AccountOperations::signIn(account, password);
        QCOMPARE(outcome.kind, kind);
        QCOMPARE(outcome.message, message);
        QVERIFY(!RecordStore::shared().hasCurrentStore());
    }

    void isAccountRegisteredClosesTheDirectory()
    {
        bool opened = false;
        RecordStore& store = RecordStore::shared();
        const QByteArray password = Settings::directoryPassword(Settings::path());
        QVERIFY(AccountDirectory::isAccountRegistered(store, m_dir.path(), password, "alice", &opened));
        QVERIFY(opened);
        QVERIFY(!store.hasCurrentStore());
        QVERIFY(!AccountDirectory::isAccountRegistered(store, m_dir.path(), password, "nobody", &opened));
        QVERIFY(opened);
    }
};

QTEST_GUILESS_MAIN(TestAccountOperations)
#include "TestAccountOperations.moc"
