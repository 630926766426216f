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
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>
#include <utility>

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

    // One save of `rows` rows named "<name>-<i>" into the signed-in store.
    StoreError saveRows(PersonalStore& store, const Text& name, int rows, bool overwrite)
    {
        const QList<Text> names = expectedRows(name, rows);
        return store.save(
            rows, rows * 12,
            [&names](int i, PersonalStore::Values& values) {
                values[1] = names.at(i);
                values[2] = "pw";
            },
            overwrite);
    }

    // Another copy's save as its window makes it: a store under another password asks for the one that
    // signs in now (the first of `passwords` that does), and a store it does not know asks whether to
    // replace it (yes). Busy and failures are returned as they are.
    // `adopted` hears the index of the password taken.
    StoreError saveAsTheWindowDoes(
        PersonalStore& store, const Text& name, int rows, const QList<Text>& passwords, int* adopted = nullptr)
    {
        StoreError error = saveRows(store, name, rows, false);
        for (int round = 0; round < 20 && (error == StoreError::PasswordChanged || error == StoreError::Changed);
             ++round) {
            if (error == StoreError::PasswordChanged) {
                const auto taken = std::find_if(passwords.begin(), passwords.end(),
                    [&store](const Text& p) { return PasswordChange::adopt(store, p).succeeded(); });
                if (taken == passwords.end()) {
                    return StoreError::PasswordChanged;
                }
                if (adopted) {
                    *adopted = int(taken - passwords.begin());
                }
            }
            error = saveRows(store, name, rows, error == StoreError::Changed);
        }
        return error;
    }

    // A child process that a failed check must not leave running.
    struct Child {
        pid_t pid = -1;
        ~Child()
        {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
        // Its exit status once it ended by itself, -1 otherwise.
        int wait()
        {
            int status = 0;
            const bool ended = ::waitpid(std::exchange(pid, -1), &status, 0) > 0;
            return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    };

    // The numbers another copy wrote to its log, one a line.
    QList<int> numbersIn(const QString& path)
    {
        QFile file(path);
        QList<int> numbers;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (!line.isEmpty()) {
                    numbers.append(line.toInt());
                }
            }
        }
        return numbers;
    }

    void appendNumber(const QString& path, int number)
    {
        QFile file(path);
        if (file.open(QIODevice::Append)) {
            file.write(QByteArray::number(number) + '\n');
        }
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
        QVERIFY(QFile::copy(store + ".1", store + ".keep")); // as a save a kill interrupted leaves it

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
        StoreFile keptWithOld(store + ".keep", "abc", SecureBytes::fromByteArray(kOld));
        StoreFile keptWithNew(store + ".keep", "abc", SecureBytes::fromByteArray(kNew));
        QByteArray file;
        QByteArrayView body;
        QCOMPARE(keptWithNew.load(file, body), StoreError::None);
        QCOMPARE(keptWithOld.load(file, body), StoreError::WrongPassword);
    }

    // A copy that cannot be sealed again stops the change whole: it says why, every file stays as it was,
    // and the old password goes on opening all of them.
    void changeThatCannotResealEveryCopyFailsWhole_data()
    {
        QTest::addColumn<QString>("copy");
        QTest::newRow("an earlier version") << QStringLiteral(".2");
        QTest::newRow("the kept file of a killed save") << QStringLiteral(".keep");
        QTest::newRow("the store itself") << QString();
    }
    void changeThatCannotResealEveryCopyFailsWhole()
    {
        QFETCH(QString, copy);
        QVERIFY(registerWithRows("abc", 4, 3));
        const QString store = PersonalStore::pathFor(m_dir->path(), "abc");
        QVERIFY(QFile::copy(store + ".1", store + ".keep"));
        QMap<QString, QByteArray> before;
        for (const QString suffix : { "", ".1", ".2", ".3", ".keep" }) {
            before.insert(suffix, readAll(store + suffix));
            QVERIFY(!before.value(suffix).isEmpty());
        }
        // A folder where its side file goes: the disk refuses that one write.
        QVERIFY(QDir().mkdir(store + copy + ".next"));

        const auto outcome = PasswordChange::change(m_dir->path(), "abc", kOld, kNew, kNew);
        QVERIFY(!outcome.succeeded());
        QCOMPARE(outcome.message, QStringLiteral("修改密码失败，密码没有改动\n磁盘或文件夹拒绝写入"));
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            QVERIFY2(readAll(store + it.key()) == it.value(), qPrintable(it.key()));
        }
        QVERIFY(sideFiles(m_dir->path()).isEmpty());
        QVERIFY(QDir().rmdir(store + copy + ".next"));
        QCOMPARE(AccountOperations::signIn("abc", kNew, nullptr).message, QStringLiteral("密码或账户错误"));
        QCOMPARE(signInAndLoad("abc", kOld), expectedRows("abc", 4));
        StoreFile withOld(store, "abc", SecureBytes::fromByteArray(kOld));
        for (int n = 1; n <= StoreFile::kKeptVersions; ++n) {
            QByteArray file;
            QByteArrayView body;
            QCOMPARE(withOld.load(file, body, n), StoreError::None);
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

    // A copy signed in before the change never seals its rows under the old password, not even when told
    // to overwrite: it asks for the new one, which then saves after the usual question; the old one no
    // longer signs in anywhere.
    void copyWithTheOldPasswordAsksForTheNewOne()
    {
        QVERIFY(registerWithRows("abc", 2));
        Session other;
        QVERIFY(AccountOperations::signIn("abc", kOld, &other).succeeded());
        QVERIFY(PasswordChange::change(m_dir->path(), "abc", kOld, kNew, kNew).succeeded());
        const QString store = PersonalStore::pathFor(m_dir->path(), "abc");
        const QByteArray changed = readAll(store);

        QCOMPARE(saveRows(other.store, "b", 3, false), StoreError::PasswordChanged);
        QCOMPARE(saveRows(other.store, "b", 3, true), StoreError::PasswordChanged);
        QCOMPARE(readAll(store), changed);
        const auto wrong = PasswordChange::adopt(other.store, kOld);
        QCOMPARE(wrong.message, QStringLiteral("密码或账户错误"));
        QCOMPARE(saveRows(other.store, "b", 3, true), StoreError::PasswordChanged);

        QVERIFY(PasswordChange::adopt(other.store, kNew).succeeded());
        QCOMPARE(saveRows(other.store, "b", 3, false), StoreError::Changed); // the two-copies question
        QCOMPARE(saveRows(other.store, "b", 3, true), StoreError::None);
        QCOMPARE(signInAndLoad("abc", kNew), expectedRows("b", 3));
        QCOMPARE(AccountOperations::signIn("abc", kOld, nullptr).message, QStringLiteral("密码或账户错误"));
    }

    // Two real processes at production cost: this one changes the password again and again while the
    // other saves all the while, as its window would. Each change succeeds or is told busy, each save
    // lands or is told busy, and the store and its versions end as the other's last saves, each opening
    // with the last password.
    void changeRacesSavesOfAnotherProcess()
    {
        SKIP_WITHOUT_POSIX();
#if defined(__SANITIZE_ADDRESS__)
        constexpr int tries = 20; // each derivation costs several times as much under the sanitizer
#else
        constexpr int tries = 100;
#endif
        StoreFormat::setKdfCost(crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
        AccountVerifier::setVerifierCost(crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
        const auto password = [](int i) { return i == 0 ? kOld : Text("pass word") + Text::number(i); };
        QVERIFY(registerWithRows("race", 3));
        const QString landed = m_dir->filePath("landed");
        const QString stop = m_dir->filePath("stop");
        Child saver { ::fork() };
        if (saver.pid == 0) {
            Session session;
            if (!AccountOperations::signIn("race", kOld, &session).succeeded()) {
                ::_exit(2);
            }
            QRandomGenerator random(7);
            int known = 0;
            for (int save = 1; !QFile::exists(stop); ++save) {
                QTest::qSleep(random.bounded(25)); // a user's saves, not a loop that never lets the lock go
                // The passwords the user would be told of, in turn.
                QList<Text> next;
                for (int i = known + 1; i <= tries; ++i) {
                    next.append(password(i));
                }
                int adopted = -1;
                const StoreError error
                    = saveAsTheWindowDoes(session.store, Text("b") + Text::number(save), 2, next, &adopted);
                if (error == StoreError::None) {
                    appendNumber(landed, save);
                } else if (error != StoreError::Busy) {
                    ::_exit(10 + int(error));
                }
                known += adopted + 1;
            }
            ::_exit(0);
        }
        int busy = 0;
        for (int i = 1; i <= tries; ++i) {
            const auto outcome
                = PasswordChange::change(m_dir->path(), "race", password(i - 1), password(i), password(i));
            if (!outcome.succeeded() && outcome.message.contains(QStringLiteral("正被另一个程序使用"))
                && busy < tries) {
                ++busy;
                --i;
                continue;
            }
            QVERIFY2(outcome.succeeded(), qPrintable(QStringLiteral("try %1: ").arg(i) + outcome.message));
        }
        QFile marker(stop);
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        QCOMPARE(saver.wait(), 0);
        const QList<int> saves = numbersIn(landed);
        qInfo("%lld saves landed, %d changes told busy", qlonglong(saves.size()), busy);
        QVERIFY(saves.size() > StoreFile::kKeptVersions);
        // The store holds the last save, and each earlier version the one before, under the last password.
        StoreFile last(
            PersonalStore::pathFor(m_dir->path(), "race"), "race", SecureBytes::fromByteArray(password(tries)));
        for (int n = 0; n <= StoreFile::kKeptVersions; ++n) {
            QByteArray file;
            QByteArrayView body;
            QCOMPARE(last.load(file, body, n), StoreError::None);
            QList<Text> rows;
            QVERIFY(StoreFormat::readBody(
                body, PersonalStore::FieldCount, [](int) {},
                [&rows](const QByteArrayView* values) { rows.append(values[1].toByteArray()); }));
            QCOMPARE(rows, expectedRows(Text("b") + Text::number(saves.at(saves.size() - 1 - n)), 2));
        }
        QCOMPARE(signInAndLoad("race", password(tries)).size(), 2);
        QVERIFY(sideFiles(m_dir->path()).isEmpty());
    }

    // A change killed at any moment while another process saves: the other's saves land (asking for the
    // password that signs in now), and the store ends as its last save, under the old or the new password.
    void killedChangeLosesNoSaveOfAnotherProcess()
    {
        SKIP_WITHOUT_POSIX();
        constexpr int rows = 2000;
        QRandomGenerator random(32);
        // How long a whole change takes here: the kills fall anywhere within it.
        QVERIFY(registerWithRows("warm", rows, 2));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(PasswordChange::change(m_dir->path(), "warm", kOld, kNew, kNew).succeeded());
        const int span = int(std::max<qint64>(timer.elapsed() * 3 / 2, 5));
        int sawOld = 0;
        int sawNew = 0;
        for (int round = 0; round < 40; ++round) {
            const Text account = Text("s") + Text::number(round);
            QVERIFY(registerWithRows(account, rows, 2));
            const QString landed = m_dir->filePath(QStringLiteral("landed%1").arg(round));
            const QString stop = m_dir->filePath(QStringLiteral("stop%1").arg(round));
            Child saver { ::fork() };
            if (saver.pid == 0) {
                // Signed in with whichever password signs in by then: the change may be quicker.
                Session session;
                if (!AccountOperations::signIn(account, kOld, &session).succeeded()
                    && !AccountOperations::signIn(account, kNew, &session).succeeded()) {
                    ::_exit(2);
                }
                bool stopped = false;
                for (int save = 1; save < 10000; ++save) {
                    const StoreError error
                        = saveAsTheWindowDoes(session.store, account + 'b' + Text::number(save), rows, { kNew, kOld });
                    if (error == StoreError::None) {
                        appendNumber(landed, save);
                        if (stopped) {
                            ::_exit(0); // one save landed after the kill
                        }
                    } else if (error != StoreError::Busy) {
                        ::_exit(10 + int(error));
                    }
                    stopped = stopped || QFile::exists(stop);
                }
                ::_exit(3);
            }
            Child changer { ::fork() };
            if (changer.pid == 0) {
                ::_exit(PasswordChange::change(m_dir->path(), account, kOld, kNew, kNew).succeeded() ? 0 : 1);
            }
            QTest::qSleep(random.bounded(span));
            ::kill(changer.pid, SIGKILL);
            const int changed = changer.wait();
            QVERIFY(changed == -1 || changed == 0);
            QFile marker(stop);
            QVERIFY(marker.open(QIODevice::WriteOnly));
            marker.close();
            QCOMPARE(saver.wait(), 0);

            const QList<int> saves = numbersIn(landed);
            QVERIFY(!saves.isEmpty());
            const QList<Text> expected = expectedRows(account + 'b' + Text::number(saves.last()), rows);
            const QList<Text> withOld = signInAndLoad(account, kOld);
            const bool old = withOld != kFailed;
            QCOMPARE(old ? withOld : signInAndLoad(account, kNew), expected);
            ++(old ? sawOld : sawNew);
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
