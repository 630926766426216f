// SPDX-License-Identifier: GPL-3.0-or-later

#include "accounts/AccountOperations.h"
#include "accounts/AccountVerifier.h"
#include "accounts/PasswordChange.h"
#include "core/RunDirectory.h"
#include "core/Settings.h"
#include "store/AccountDirectory.h"
#include "store/PersonalStore.h"
#include "store/StoreFormat.h"

#include "support/PosixOnly.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <csignal>
#include <unistd.h>

#include <sodium.h>

namespace
{
    const Text kOld = "old pass1";
    const Text kNew = "new pass2";

    // Registers the account with kOld and saves `rows` rows ("<account>-<i>" as 账号) into its store.
    bool registerWithRows(const Text& account, int rows, int saves = 1)
    {
        if (!AccountOperations::registerAccount(account, kOld, kOld).succeeded()) {
            return false;
        }
        Session session;
        if (!AccountOperations::signIn(account, kOld, &session).succeeded() || session.opened != StoreError::None) {
            return false;
        }
        QList<Text> names;
        for (int i = 0; i < rows; ++i) {
            names.append(account + '-' + Text::number(i));
        }
        for (int s = 0; s < saves; ++s) {
            const auto valuesOf = [&names](int i, PersonalStore::Values& values) {
                values[1] = names.at(i);
                values[2] = "pw";
            };
            if (session.store.save(rows, rows * 12, valuesOf, true) != StoreError::None) {
                return false;
            }
        }
        return true;
    }

    const QList<Text> kFailed { "<sign-in or load failed>" };

    // Signs in, and lists the 账号 of every row the store opened at sign-in shows; kFailed on failure.
    QList<Text> signInAndLoad(const Text& account, const Text& password)
    {
        Session session;
        if (!AccountOperations::signIn(account, password, &session).succeeded() || session.opened != StoreError::None) {
            return kFailed;
        }
        QList<Text> rows;
        const StoreError error = session.store.load(
            [](int) {}, [&rows](const PersonalStore::Values& values) { rows.append(values[1].toByteArray()); });
        return error == StoreError::None ? rows : kFailed;
    }

    QList<Text> expectedRows(const Text& account, int rows)
    {
        QList<Text> names;
        for (int i = 0; i < rows; ++i) {
            names.append(account + '-' + Text::number(i));
        }
        return names;
    }

    QStringList sideFiles(const QString& dir)
    {
        return QDir(dir).entryList({ QStringLiteral("*.next") }, QDir::Files);
    }

    QByteArray saltOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly)
            ? file.read(StoreFormat::kMaxHeaderSize).mid(StoreFormat::kSaltOffset, StoreFormat::kSaltSize)
            : QByteArray();
    }
} // namespace

class TestPasswordChange : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(sodium_init() >= 0);
        m_dir.emplace();
        RunDirectory::set(m_dir->path());
        StoreFormat::setKdfCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        AccountVerifier::setVerifierCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        AccountOperations::prepareAccountDirectory();
    }

    // A refused or failed change leaves the account as it was: the old password signs in, nothing beside.
    void refusedChangeChangesNothing_data()
    {
        QTest::addColumn<Text>("oldPassword");
        QTest::addColumn<Text>("newPassword");
        QTest::addColumn<Text>("confirmation");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("message");
        const QString hint = QStringLiteral("提示 :");
        const Text hanzi = "\xc4\xe3\xba\xc3abcd"; // 你好abcd
        QTest::newRow("wrong old password")
            << Text("old pass") << kNew << kNew << QStringLiteral("告警 :") << QStringLiteral("旧密码错误");
        QTest::newRow("new one empty") << kOld << Text() << Text() << hint << QStringLiteral("密码不能为空");
        QTest::newRow("new one too short")
            << kOld << Text("abc12") << Text("abc12") << hint << QStringLiteral("密码长度不能小于6位数");
        QTest::newRow("confirmation differs")
            << kOld << kNew << Text("new pass3") << hint << QStringLiteral("两次输入的密码不相同");
        QTest::newRow("account directory unreadable")
            << kOld << kNew << kNew << QStringLiteral("告警 :")
            << QStringLiteral("修改密码失败，密码没有改动\n账户目录无法打开，可能已损坏或正被使用");
        QTest::newRow("starts with a Chinese character")
            << kOld << hanzi << hanzi << hint << QStringLiteral("请输入英文数字密码");
    }
    void refusedChangeChangesNothing()
    {
        QFETCH(Text, oldPassword);
        QFETCH(Text, newPassword);
        QFETCH(Text, confirmation);
        QFETCH(QString, heading);
        QFETCH(QString, message);
        QVERIFY(registerWithRows("abc", 3));
        const QString store = PersonalStore::pathFor(m_dir->path(), "abc");
        const QByteArray before = readAll(store);
        const QString directory = AccountDirectory::pathIn(m_dir->path());
        const QByteArray accounts = readAll(directory);
        const bool damaged = message.contains(QStringLiteral("账户目录"));
        if (damaged) {
            QFile file(directory);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(accounts.left(40)); // cut short
        }

        const auto outcome = PasswordChange::change(m_dir->path(), "abc", oldPassword, newPassword, confirmation);
        QVERIFY(!outcome.succeeded());
        QCOMPARE(outcome.heading(), heading);
        QCOMPARE(outcome.message, message);
        QCOMPARE(readAll(store), before);
        QVERIFY(sideFiles(m_dir->path()).isEmpty());
        if (damaged) {
            QFile file(directory);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(accounts);
        }
        QCOMPARE(signInAndLoad("abc", kOld), expectedRows("abc", 3));
    }

    // The change reseals the store and its earlier versions under the new password with a fresh salt and
    // replaces the verifier: the new password signs in and shows every row, the old one opens nothing.
    void changeResealsEveryCopy()
    {
        QVERIFY(registerWithRows("abc", 5, 3)); // three saves: earlier versions beside the store
        const QString store = PersonalStore::pathFor(m_dir->path(), "abc");
        const QByteArray oldSalt = saltOf(store);
        QVERIFY(QFile::exists(store + ".1"));

        const auto outcome = PasswordChange::change(m_dir->path(), "abc", kOld, kNew, kNew);
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
        QCOMPARE(outcome.message, QStringLiteral("密码修改成功"));
        QVERIFY(saltOf(store) != oldSalt);
        QVERIFY(sideFiles(m_dir->path()).isEmpty());
        QCOMPARE(AccountOperations::signIn("abc", kOld, nullptr).message, QStringLiteral("密码或账户错误"));
        QCOMPARE(signInAndLoad("abc", kNew), expectedRows("abc", 5));
        for (int n = 0; n <= StoreFile::kKeptVersions; ++n) {
            StoreFile withOld(store, "abc", SecureBytes::fromByteArray(kOld));
            StoreFile withNew(store, "abc", SecureBytes::fromByteArray(kNew));
            QByteArray file;
            QByteArrayView body;
            if (QFile::exists(withNew.versionPath(n))) {
                QCOMPARE(withNew.load(file, body, n), StoreError::None);
                QCOMPARE(withOld.load(file, body, n), StoreError::WrongPassword);
            }
        }
    }

    // Passwords are not case-sensitive here either: the old one is checked folded, and the new one is kept
    // folded, with the store sealed under it, so that every case of it signs in and shows the rows.
    void changeFoldsCase()
    {
        QVERIFY(registerWithRows("abc", 2));
        const auto outcome = PasswordChange::change(m_dir->path(), "abc", "Old Pass1", "New Pass2", "new pass2");
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
        QCOMPARE(signInAndLoad("abc", "new pass2"), expectedRows("abc", 2));
        QCOMPARE(signInAndLoad("abc", "NEW PASS2"), expectedRows("abc", 2));
        StoreFile store(PersonalStore::pathFor(m_dir->path(), "abc"), "abc", SecureBytes::fromByteArray("new pass2"));
        QByteArray file;
        QByteArrayView body;
        QCOMPARE(store.load(file, body), StoreError::None);
    }

    // Sign-in finishes a change that reached the verifier (a side file opening with the password that
    // signed in replaces the store) and removes the side file of a change that did not.
    void sideFileAtSignIn_data()
    {
        QTest::addColumn<bool>("verifierChanged");
        QTest::addColumn<bool>("storeMovedOn");
        QTest::addColumn<QList<Text>>("rows");
        QTest::newRow("verifier replaced: the side file is the store") << true << false << QList<Text> { "new" };
        QTest::newRow("verifier kept: the side file goes") << false << false << expectedRows("abc", 2);
        // A session under the new password saved since: its store stays, the older side file goes.
        QTest::newRow("store saved since under the new salt") << true << true << QList<Text> { "newer" };
    }
    void sideFileAtSignIn()
    {
        QFETCH(bool, verifierChanged);
        QFETCH(bool, storeMovedOn);
        QFETCH(QList<Text>, rows);
        QVERIFY(registerWithRows("abc", 2));
        const QString store = PersonalStore::pathFor(m_dir->path(), "abc");
        {
            // The same account elsewhere under the new password: its store, sealed under one salt, gives the
            // side file ("new") and, when the store moved on, the store itself ("newer").
            QTemporaryDir other;
            RunDirectory::set(other.path());
            AccountOperations::prepareAccountDirectory();
            QVERIFY(AccountOperations::registerAccount("abc", kNew, kNew).succeeded());
            Session session;
            QVERIFY(AccountOperations::signIn("abc", kNew, &session).succeeded());
            const QString made = PersonalStore::pathFor(other.path(), "abc");
            for (const Text name : { Text("new"), Text("newer") }) {
                QCOMPARE(session.store.save(
                             1, 5, [&name](int, PersonalStore::Values& values) { values[1] = name; }, true),
                    StoreError::None);
                const QString copy = name == "new" ? store + ".next" : store;
                if (name == "new" || storeMovedOn) {
                    QFile::remove(copy);
                    QVERIFY(QFile::copy(made, copy));
                }
            }
            RunDirectory::set(m_dir->path());
        }
        if (verifierChanged) {
            AccountDirectory directory(m_dir->path(), Settings::directoryPassword(Settings::path()));
            QList<AccountDirectory::Entry> entries;
            QCOMPARE(directory.read(entries), StoreError::None);
            entries.first().verifier = AccountVerifier::makeVerifier(kNew);
            QCOMPARE(directory.write(entries, false), StoreError::None);
        }
        QCOMPARE(signInAndLoad("abc", verifierChanged ? kNew : kOld), rows);
        QVERIFY(sideFiles(m_dir->path()).isEmpty());
    }

    // A copy killed at any moment of a change leaves an account that signs in with the old or the new
    // password and shows every row.
    void killedChangeLeavesOldOrNew()
    {
        SKIP_WITHOUT_POSIX();
        constexpr int rows = 2000;
        QRandomGenerator random(24);
        int sawOld = 0;
        int sawNew = 0;
        for (int round = 0; round < 40; ++round) {
            const Text account = Text("k") + Text::number(round);
            QVERIFY(registerWithRows(account, rows, 2));
            const pid_t child = ::fork();
            if (child == 0) {
                const bool ok = PasswordChange::change(m_dir->path(), account, kOld, kNew, kNew).succeeded();
                ::_exit(ok ? 0 : 1);
            }
            QTest::qSleep(random.bounded(120));
            ::kill(child, SIGKILL);
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(!WIFEXITED(status) || WEXITSTATUS(status) == 0);

            const QList<Text> withOld = signInAndLoad(account, kOld);
            const bool old = withOld != kFailed;
            QCOMPARE(old ? withOld : signInAndLoad(account, kNew), expectedRows(account, rows));
            ++(old ? sawOld : sawNew);
            // Whatever the kill left beside the store is gone after that sign-in.
            QVERIFY(sideFiles(m_dir->path()).isEmpty());
        }
        qInfo("old %d, new %d", sawOld, sawNew);
    }

private:
    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::optional<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestPasswordChange)
#include "TestPasswordChange.moc"
