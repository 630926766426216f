// SPDX-License-Identifier: GPL-3.0-or-later

#include "accounts/PasswordChange.h"

#include "accounts/AccountVerifier.h"
#include "accounts/RegistrationRules.h"
#include "core/AtomicFile.h"
#include "core/FileLock.h"
#include "core/Platform.h"
#include "core/RegularFile.h"
#include "core/Settings.h"
#include "store/AccountDirectory.h"
#include "store/PersonalStore.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <optional>

#include <sodium.h>

// The order of a change, and what a kill at each moment leaves ("store" is "<account>data.edb"):
//  1. The old password is checked against the account's verifier, and the store is read with it.
//  2. The store's records are sealed under the new password, with a fresh salt, into "<store>.next"; so
//     are those of its earlier versions, into "<store>.<n>.next". Killed up to here (or refused at 3): the
//     verifier and the store are the old ones, so the old password signs in and shows every row, and that
//     sign-in removes the side files, which do not open with it.
//  3. The account's verifier is replaced by one of the new password, in one atomic replace of DL.edb.
//     From here on the new password signs in, and the old one does not.
//  4. Each side file is renamed over its file. Killed before all are, the new password signs in, and
//     sign-in, finding side files that open with the password that signed in, renames them first.
// Afterwards the old password opens no copy of the rows. A save of another copy while 2 runs stops
// the change before the verifier is touched.
namespace PasswordChange
{
    namespace
    {
        QString sideFile(const QString& target)
        {
            return target + QStringLiteral(".next");
        }

        QVector<FieldDescription> storeFields()
        {
            QVector<FieldDescription> fields;
            for (int f = 0; f < PersonalStore::FieldCount; ++f) {
                fields.append({ PersonalStore::fieldName(f), 10, PersonalStore::MaxFieldLength });
            }
            return fields;
        }

        // The version of the store on disk (its leading bytes), empty when it cannot be read.
        QByteArray versionOnDisk(const QString& path)
        {
            QByteArray head;
            return RegularFile::read(path, head, StoreFormat::kMaxFileSize, StoreFormat::kMaxHeaderSize)
                    == RegularFile::Result::Read
                ? StoreFormat::versionOf(head)
                : QByteArray();
        }

        // Seals the records of an opened body under `key` into a side file beside `target`, atomically.
        StoreError writeSideFile(
            const QString& target, QByteArrayView body, const StoreFormat::Key& key, const Text& account)
        {
            std::optional<StoreFormat::BodyWriter> writer;
            const bool read = StoreFormat::readBody(
                body, PersonalStore::FieldCount,
                [&](int count) { writer.emplace(storeFields(), quint32(count), body.size()); },
                [&](const QByteArrayView* values) { writer->appendRecord(values); });
            QByteArray file;
            if (!read || !writer) {
                return StoreError::Damaged;
            }
            if (!writer->seal(key, account, file)) {
                return StoreError::TooLarge;
            }
            AtomicFile out(sideFile(target));
            const bool written = out.open() && out.write(file) && out.commit();
            sodium_memzero(file.data(), std::size_t(file.size()));
            return written ? StoreError::None : StoreError::WriteFailed;
        }

        // Under the store's lock, so that no save of another copy is under way meanwhile (a copy that holds
        // it longer leaves the step to the next sign-in).
        bool install(const QString& store, const QString& target)
        {
            FileLock lock(store);
            return lock.lock(StoreFile::kLockWaitMs) != FileLock::Result::Busy
                && Platform::replaceFile(sideFile(target), target)
                && Platform::syncFolder(QFileInfo(target).absolutePath());
        }

        // Whether the file opens with the password: None, Missing, WrongPassword, or why it cannot be read.
        StoreError opensWith(const QString& path, QByteArrayView password, const Text& account, StoreFormat::Key& key)
        {
            QByteArray file;
            switch (RegularFile::read(path, file, StoreFormat::kMaxFileSize)) {
            case RegularFile::Result::Read:
                break;
            case RegularFile::Result::Missing:
                return StoreError::Missing;
            case RegularFile::Result::NotRegular:
                return StoreError::NotRegularFile;
            default:
                return StoreError::Unreadable;
            }
            StoreError error
                = StoreFormat::keyFits(file, key) ? StoreError::None : StoreFormat::keyOf(file, password, key);
            QByteArrayView body;
            if (error == StoreError::None) {
                error = StoreFormat::open(file, key, account, body);
            }
            sodium_memzero(file.data(), std::size_t(file.size()));
            return error;
        }

        // The verifier of the account's first entry, in one replace of the directory; a registration of
        // another copy between the read and the write is read in, a few times at most.
        StoreError replaceVerifier(const QString& runDir, const Text& account, const Text& verifier)
        {
            AccountDirectory directory(runDir, Settings::directoryPassword(Settings::path()));
            for (int attempt = 0; attempt < 5; ++attempt) {
                QList<AccountDirectory::Entry> entries;
                if (const StoreError error = directory.read(entries); error != StoreError::None) {
                    return error;
                }
                const auto entry = std::find_if(entries.begin(), entries.end(),
                    [&account](const AccountDirectory::Entry& e) { return e.account == account; });
                if (entry == entries.end()) {
                    return StoreError::Missing;
                }
                entry->verifier = verifier;
                if (const StoreError error = directory.write(entries, false); error != StoreError::Changed) {
                    return error;
                }
            }
            return StoreError::Busy;
        }

        Outcome failed(const QString& reason)
        {
            return { Outcome::Kind::Failed, QStringLiteral("修改密码失败，密码没有改动\n") + reason };
        }

        QString reason(StoreError error)
        {
            switch (error) {
            case StoreError::Busy:
                return QStringLiteral("数据文件正被另一个程序使用，请稍后再试");
            case StoreError::Changed:
                return QStringLiteral("数据文件刚被另一个程序修改，请重新读取后再试");
            case StoreError::WriteFailed:
            case StoreError::SymbolicLink:
            case StoreError::NotSynced:
                return QStringLiteral("磁盘或文件夹拒绝写入");
            default:
                return QStringLiteral("数据文件无法用旧密码打开");
            }
        }
    } // namespace

    Outcome change(const QString& runDir, const Text& account, const Text& typedOld, const Text& typedNew,
        const Text& typedConfirmation)
    {
        Text oldPassword = typedOld;
        Text newPassword = typedNew;
        Text confirmation = typedConfirmation;
        for (Text* password : { &oldPassword, &newPassword, &confirmation }) {
            AccountOperations::foldPasswordCase(*password);
        }
        const auto wipe = qScopeGuard([&] {
            for (Text* password : { &oldPassword, &newPassword, &confirmation }) {
                password->fill('\0');
            }
        });
        const QString problem = RegistrationRules::newPasswordProblem(newPassword, confirmation);
        if (!problem.isEmpty()) {
            return { Outcome::Kind::Refused, problem };
        }
        const Outcome old = AccountOperations::signIn(account, oldPassword, nullptr);
        if (!old.succeeded()) {
            // A busy or unreadable directory is told as at sign-in, after this operation's own words.
            return old.message == QStringLiteral("密码或账户错误")
                ? Outcome { Outcome::Kind::Failed, QStringLiteral("旧密码错误") }
                : failed(QString(old.message).remove(QStringLiteral("登录失败：")));
        }
        // 1 and 2: the store, then each earlier version that opens, read with the old password and sealed
        // under the new one, all under one fresh salt.
        const QString path = PersonalStore::pathFor(runDir, account);
        StoreFile store(path, account, SecureBytes::fromByteArray(oldPassword));
        StoreFormat::Key key;
        QByteArray version;
        StoreError error = StoreFormat::makeKey(newPassword, key) ? StoreError::None : StoreError::WriteFailed;
        for (int n = 0; error == StoreError::None && n <= StoreFile::kKeptVersions; ++n) {
            QByteArray file;
            QByteArrayView body;
            const StoreError read = store.load(file, body, n);
            if (n == 0 && read != StoreError::Missing) { // a missing store is made under the new password
                version = StoreFormat::versionOf(file);
                error = read != StoreError::None ? read : writeSideFile(path, body, key, account);
            } else if (read == StoreError::None) {
                writeSideFile(store.versionPath(n), body, key, account);
            }
            sodium_memzero(file.data(), std::size_t(file.size()));
        }
        if (error == StoreError::None && versionOnDisk(path) != version) {
            error = StoreError::Changed;
        }
        // 3. The verifier: the point after which the new password signs in.
        if (error == StoreError::None) {
            const QByteArray verifier = AccountVerifier::makeVerifier(newPassword);
            error = verifier.isEmpty() ? StoreError::WriteFailed : replaceVerifier(runDir, account, verifier);
            // Only the folder's sync failed: the new verifier is in place, and the change goes on.
            error = error == StoreError::NotSynced ? StoreError::None : error;
        }
        if (error != StoreError::None) {
            for (int n = 0; n <= StoreFile::kKeptVersions; ++n) {
                QFile::remove(sideFile(store.versionPath(n)));
            }
            return failed(reason(error));
        }
        // 4. The files themselves, as the next sign-in would do it.
        finishInterrupted(runDir, account, newPassword);
        return { Outcome::Kind::Done, QStringLiteral("密码修改成功") };
    }

    void finishInterrupted(const QString& runDir, const Text& account, QByteArrayView password)
    {
        const QString path = PersonalStore::pathFor(runDir, account);
        StoreFormat::Key key; // a change seals all its side files under one salt: one derivation, if any
        for (int n = 0; n <= StoreFile::kKeptVersions; ++n) {
            // The store and its earlier versions, named as StoreFile names them.
            const QString target = n == 0 ? path : path + QLatin1Char('.') + QString::number(n);
            QByteArray file;
            const StoreError side = opensWith(sideFile(target), password, account, key);
            if (side == StoreError::WrongPassword) {
                QFile::remove(sideFile(target)); // a change that never reached the verifier
                continue;
            }
            if (side != StoreError::None) {
                continue;
            }
            // The verifier holds this password: the change took effect, and its file replaces the one still
            // under the old password. A file under the new salt was written by a session since: it stays.
            const RegularFile::Result current = RegularFile::read(target, file, StoreFormat::kMaxFileSize);
            if (current == RegularFile::Result::Read && StoreFormat::keyFits(file, key)) {
                QFile::remove(sideFile(target));
            } else if (current == RegularFile::Result::Read || current == RegularFile::Result::Missing) {
                install(path, target);
            }
            sodium_memzero(file.data(), std::size_t(file.size()));
        }
    }
} // namespace PasswordChange
