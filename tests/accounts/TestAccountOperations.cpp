// SPDX-License-Identifier: GPL-3.0-or-later

#include "accounts/AccountOperations.h"
#include "accounts/AccountVerifier.h"
#include "core/FileLock.h"
#include "core/RunDirectory.h"
#include "core/Settings.h"
#include "store/AccountDirectory.h"
#include "store/StoreFormat.h"

#include "support/PosixOnly.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <sodium.h>

using Kind = AccountOperations::Outcome::Kind;
// Registering Kind as a metatype lets the data functions use it as a column type with
// addColumn<Kind> and read it back with QFETCH.
Q_DECLARE_METATYPE(Kind)

namespace
{
    // The StoreError that read returns is dropped, so callers judge the directory only by the
    // entries it yields. The string is the same one the other tests pass when they open the
    // directory by hand.
    QList<AccountDirectory::Entry> directoryEntries(const QString& runDir)
    {
        QList<AccountDirectory::Entry> entries;
        AccountDirectory(runDir, "pelvoru8164").read(entries);
        return entries;
    }

    // Holds the account directory's lock in another process for `ms` milliseconds, as a live copy would.
    pid_t holdDirectoryLock(const QString& runDir, int ms)
    {
        // The child takes the lock and sleeps while holding it. Because it ends with _exit, it
        // never runs the parent's test machinery or its cleanup. Its exit status is 1 if it could
        // not take the lock at once.
        const pid_t child = ::fork();
        if (child == 0) {
            FileLock lock(AccountDirectory::pathIn(runDir));
            const bool locked = lock.lock(0) == FileLock::Result::Locked;
            ::usleep(useconds_t(ms) * 1000);
            ::_exit(locked ? 0 : 1);
        }
        // This gives the child time to take the lock before the caller's operation starts. Without
        // the pause, the operation could take the lock first, and the busy case would not be
        // tested.
        QTest::qWait(200);
        return child;
    }
} // namespace

// Sign-in and registration against a real account directory.
class TestAccountOperations : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Every slot in this class shares m_dir as the run directory. Accounts made here stay for the
    // later slots, unless a slot points the run directory elsewhere for a while.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        RunDirectory::set(m_dir.path());
        // Both costs are set to libsodium's minimum so that each derivation in these tests is
        // quick. racingRegistrations raises the verifier cost only inside its children.
        StoreFormat::setKdfCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        AccountVerifier::setVerifierCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        QVERIFY(AccountOperations::prepareAccountDirectory()); // the first start creates it
        // A second call finds the directory already there and returns false.
        QVERIFY(!AccountOperations::prepareAccountDirectory());
        // The "taken name" and "right" rows below depend on this one registration of alice.
        QCOMPARE(AccountOperations::registerAccount("alice", "abc123", "abc123").kind, Kind::Done);
    }

    void registration_data()
    {
        QTest::addColumn<QByteArray>("account");
        QTest::addColumn<QByteArray>("confirmation");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("message");
        // The name bob stays registered in m_dir for the rest of the run.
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
        // Done and Refused outcomes show the same heading.
        QCOMPARE(outcome.heading(), QStringLiteral("提示 :"));
    }

    void signIn_data()
    {
        QTest::addColumn<QByteArray>("account");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("right") << QByteArray("alice") << QByteArray("abc123") << Kind::Done
                               << QStringLiteral("登录成功");
        // A wrong password and an unknown account get the same message, so the reply does not
        // reveal which of the two was wrong.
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
        Session session;
        const AccountOperations::Outcome outcome = AccountOperations::signIn(account, password, &session);
        QCOMPARE(outcome.kind, kind);
        QCOMPARE(outcome.message, message);
        // A sign-in hands over the account's store, opened: created the first time.
        QCOMPARE(session.store.isOpen(), outcome.succeeded());
        if (outcome.succeeded()) {
            QCOMPARE(session.account(), account);
            QCOMPARE(session.opened, StoreError::None);
            // The store lives in the run directory, named after the account followed by
            // "data.edb".
            QVERIFY(QFile::exists(m_dir.filePath(QString::fromLatin1(account) + "data.edb")));
        }
    }

    // Passwords are not case-sensitive: a capital is its small letter at registration, sign-in and in the
    // store's key; a GBK character whose second byte is a letter's code keeps its bytes.
    void passwordCase_data()
    {
        QTest::addColumn<QByteArray>("registered");
        QTest::addColumn<QByteArray>("kept"); // what the verifier holds
        QTest::addColumn<QByteArray>("signIn");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("capitals at registration, as typed")
            << QByteArray("Secret12") << QByteArray("secret12") << QByteArray("Secret12") << Kind::Done;
        QTest::newRow("capitals at registration, small at sign-in")
            << QByteArray("Secret12") << QByteArray("secret12") << QByteArray("secret12") << Kind::Done;
        QTest::newRow("small at registration, capitals at sign-in")
            << QByteArray("secret12") << QByteArray("secret12") << QByteArray("SECRET12") << Kind::Done;
        QTest::newRow("another password still refused")
            << QByteArray("Secret12") << QByteArray("secret12") << QByteArray("Secret13") << Kind::Failed;
        // "A" (a GBK character whose second byte is "A") differs from "a".
        QTest::newRow("a double-byte character is not folded")
            << QByteArray("abc123\x81\x41") << QByteArray("abc123\x81\x41") << QByteArray("ABC123\x81\x61")
            << Kind::Failed;
        // Here the single-byte letters change case and the double-byte character keeps its own
        // bytes, so sign-in succeeds. Only the single-byte letters are folded.
        QTest::newRow("its bytes sign in") << QByteArray("abc123\x81\x41") << QByteArray("abc123\x81\x41")
                                           << QByteArray("ABC123\x81\x41") << Kind::Done;
    }
    void passwordCase()
    {
        QFETCH(QByteArray, registered);
        QFETCH(QByteArray, kept);
        QFETCH(QByteArray, signIn);
        QFETCH(Kind, kind);
        QTemporaryDir dir;
        // Each row uses a fresh directory, so grace can be registered in every row and is the only
        // entry there.
        RunDirectory::set(dir.path());
        // QCOMPARE and QVERIFY return early on failure. The guard still points the run directory
        // back to m_dir for the slots that follow.
        const auto restore = qScopeGuard([this] { RunDirectory::set(m_dir.path()); });
        // The folded form is given as the confirmation, so registration accepts a confirmation
        // that differs from the password only in case.
        QCOMPARE(AccountOperations::registerAccount("grace", registered, kept).kind, Kind::Done);
        const QList<AccountDirectory::Entry> entries = directoryEntries(dir.path());
        QCOMPARE(entries.size(), 1);
        // The verifier accepts the folded form, which proves registration stored the folded
        // password.
        QVERIFY(AccountVerifier::verify(entries.first().verifier, kept));
        Session session;
        QCOMPARE(AccountOperations::signIn("grace", signIn, &session).kind, kind);
        if (kind == Kind::Done) {
            // The store is sealed under the folded password: any case of it opens the same store.
            QCOMPARE(session.opened, StoreError::None);
            Session again;
            // A second sign-in with the folded form opens the store that the first sign-in
            // created.
            QCOMPARE(AccountOperations::signIn("grace", kept, &again).kind, Kind::Done);
            QCOMPARE(again.opened, StoreError::None);
        }
    }

    // An account registered before the case rule (its verifier of small letters) signs in as before, and
    // with capitals too.
    void accountFromBeforeSignsIn()
    {
        QTemporaryDir dir;
        RunDirectory::set(dir.path());
        const auto restore = qScopeGuard([this] { RunDirectory::set(m_dir.path()); });
        bool taken = false;
        // The record is written directly with a verifier over the password exactly as typed,
        // without going through registerAccount. Its password is already all small letters.
        QCOMPARE(AccountDirectory(dir.path(), "pelvoru8164")
                     .add({ "heidi", AccountVerifier::makeVerifier("old-pass1") }, &taken),
            StoreError::None);
        QCOMPARE(AccountOperations::signIn("heidi", "old-pass1", nullptr).kind, Kind::Done);
        QCOMPARE(AccountOperations::signIn("heidi", "Old-Pass1", nullptr).kind, Kind::Done);
        QCOMPARE(AccountOperations::signIn("heidi", "old-pass2", nullptr).kind, Kind::Failed);
    }

    // One verifier per sign-in: the first record of the name decides, whatever records follow it.
    void signInTriesOneVerifier()
    {
        QTemporaryDir dir;
        AccountDirectory directory(dir.path(), "pelvoru8164");
        bool taken = false;
        QCOMPARE(directory.add({ "eve", AccountVerifier::makeVerifier("first password") }, &taken), StoreError::None);
        // A record of the same name that registration would refuse, planted behind the first.
        QList<AccountDirectory::Entry> entries;
        QCOMPARE(directory.read(entries), StoreError::None);
        // The directory's body is written by hand, with the field layout given here, so that a
        // second eve record can sit behind the first.
        StoreFormat::BodyWriter writer({ { "\xd5\xcb\xbb\xa7", 10, 20 }, { "\xc3\xdc\xc2\xeb", 10, 128 } }, 2, 300);
        const QByteArray second = AccountVerifier::makeVerifier("second password");
        // The first record reuses the verifier read back from the directory, so it stays exactly
        // as add wrote it.
        const QByteArrayView first[] = { "eve", entries.first().verifier };
        const QByteArrayView planted[] = { "eve", second };
        writer.appendRecord(first);
        writer.appendRecord(planted);
        StoreFile raw(AccountDirectory::pathIn(dir.path()), Text(), SecureBytes::fromByteArray("pelvoru8164"),
            StoreFormat::kKeyedHash);
        QCOMPARE(raw.save(writer, true), StoreError::None);

        // The run directory is switched only now, because sign-in reads the directory from the run
        // directory.
        RunDirectory::set(dir.path());
        QCOMPARE(
            AccountOperations::signIn("eve", "second password", nullptr).message, QStringLiteral("密码或账户错误"));
        QCOMPARE(AccountOperations::signIn("eve", "first password", nullptr).kind, Kind::Done);
        RunDirectory::set(m_dir.path());
    }

    // Busy is told as busy: a live copy's lock is waited for a few seconds, then named.
    void busyDirectory()
    {
        SKIP_WITHOUT_POSIX();
        // This snapshot proves that neither refused operation wrote to the directory.
        const QByteArray before = readFile();
        int status = 0;
        // The lock is held for 8 s, longer than the few seconds the operations wait. Both
        // operations therefore run while it is held, and waitpid then reaps the child.
        const pid_t holder = holdDirectoryLock(m_dir.path(), 8000);
        const AccountOperations::Outcome registered = AccountOperations::registerAccount("frank", "abc123", "abc123");
        const AccountOperations::Outcome signedIn = AccountOperations::signIn("alice", "abc123", nullptr);
        ::waitpid(holder, &status, 0);
        QCOMPARE(registered.kind, Kind::Failed);
        QCOMPARE(registered.message, QStringLiteral("注册失败：账户目录正被另一个程序使用，请稍后再试"));
        QCOMPARE(signedIn.kind, Kind::Failed);
        QCOMPARE(signedIn.message, QStringLiteral("登录失败：账户目录正被另一个程序使用，请稍后再试"));
        QCOMPARE(readFile(), before);
        // A lock held for a moment only is waited for.
        const pid_t brief = holdDirectoryLock(m_dir.path(), 700);
        // frank was refused above, so this is frank's first registration in m_dir.
        QCOMPARE(AccountOperations::registerAccount("frank", "abc123", "abc123").kind, Kind::Done);
        ::waitpid(brief, &status, 0);
    }

    // Copies registering at the same moment each derive outside the lock: every one of them is added.
    void racingRegistrations()
    {
        SKIP_WITHOUT_POSIX();
        QTemporaryDir dir;
        RunDirectory::set(dir.path());
        QVERIFY(AccountOperations::prepareAccountDirectory());
        // Each of the six children registers a different name (racer0 to racer5) in the same
        // directory.
        constexpr int copies = 6;
        QList<pid_t> children;
        for (int i = 0; i < copies; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                // A verifier that takes a while, as in production, so that the copies overlap.
                AccountVerifier::setVerifierCost(3, std::size_t(32) << 20);
                const auto outcome = AccountOperations::registerAccount(
                    QByteArray("racer") + QByteArray::number(i), "abc123", "abc123");
                ::_exit(outcome.succeeded() ? 0 : 1);
            }
            children.append(child);
        }
        // Each child must be reaped, must have exited normally, and must have reported success.
        for (const pid_t child : children) {
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status));
            QCOMPARE(WEXITSTATUS(status), 0);
        }
        // Six entries mean that no registration overwrote or dropped another's.
        QCOMPARE(directoryEntries(dir.path()).size(), copies);
        RunDirectory::set(m_dir.path());
    }

private:
    QByteArray readFile() const
    {
        QFile file(AccountDirectory::pathIn(m_dir.path()));
        // An empty array stands for a file that cannot be opened.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// QTEST_GUILESS_MAIN runs the tests with a QCoreApplication, without any GUI application object.
QTEST_GUILESS_MAIN(TestAccountOperations)
#include "TestAccountOperations.moc"
