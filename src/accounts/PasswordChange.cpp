// SPDX-License-Identifier: GPL-3.0-or-later

#include "accounts/PasswordChange.h"

#include "accounts/AccountVerifier.h"
#include "accounts/RegistrationRules.h"
#include "core/Settings.h"
#include "store/AccountDirectory.h"
#include "store/PersonalStore.h"

#include <QScopeGuard>

#include <algorithm>

// The order of a change ("store" is "<account>data.edb"; StoreFile::changePassword does 2 to 4 under the
// store's lock, so that no save of another copy runs between them), and what a kill at each moment leaves:
//  1. The old password is checked against the account's verifier; the new verifier and key are derived.
//  2. The store, its earlier versions and a save's ".keep" are read with the old password and sealed under
//     the new one into "<file>.next". Killed up to here (or refused at 3): the verifier and the store are
//     the old ones, so the old password signs in and shows every row, and that sign-in removes the side
//     files, which do not open with it.
//  3. The account's verifier is replaced by one of the new password, in one atomic replace of DL.edb.
//     From here on the new password signs in, and the old one does not.
//  4. Each side file is renamed over its file. Killed before all are, the new password signs in, and
//     sign-in, finding side files that open with the password that signed in, renames them first.
// A save of another copy meanwhile waits for the lock or is told busy; afterwards, and while side files
// lie beside the store, it is refused as PasswordChanged and asks for the new password.
namespace PasswordChange
{
    namespace
    {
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
            case StoreError::WriteFailed:
            case StoreError::SymbolicLink:
            case StoreError::TooLarge:
                return QStringLiteral("磁盘或文件夹拒绝写入");
            case StoreError::Unreadable:
            case StoreError::NotRegularFile:
                return QStringLiteral("数据文件或其较早版本无法读取");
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
        // Derived before the store is locked: another copy's save waits milliseconds, not a derivation.
        const QByteArray verifier = AccountVerifier::makeVerifier(newPassword);
        if (verifier.isEmpty()) {
            return failed(reason(StoreError::WriteFailed));
        }
        StoreFile store(PersonalStore::pathFor(runDir, account), account, SecureBytes::fromByteArray(oldPassword));
        const StoreError error = store.changePassword(
            SecureBytes::fromByteArray(newPassword), [&] { return replaceVerifier(runDir, account, verifier); });
        // Only a sync or a rename failed once the verifier was in place: the change took effect.
        if (error != StoreError::None && error != StoreError::NotSynced) {
            return failed(reason(error));
        }
        return { Outcome::Kind::Done, QStringLiteral("密码修改成功") };
    }

    void finishInterrupted(const QString& runDir, const Text& account, QByteArrayView password)
    {
        StoreFile store(PersonalStore::pathFor(runDir, account), account,
            SecureBytes(password.data(), std::size_t(password.size())));
        store.finishChange();
    }

    Outcome adopt(PersonalStore& store, const Text& typed)
    {
        Text password = typed; // as sign-in takes it: capitals folded
        AccountOperations::foldPasswordCase(password);
        const auto wipe = qScopeGuard([&password] { password.fill('\0'); });
        const Outcome check = AccountOperations::signIn(store.account(), password, nullptr);
        if (!check.succeeded() || !store.file()) {
            return check;
        }
        store.file()->usePassword(SecureBytes::fromByteArray(password));
        return check;
    }
} // namespace PasswordChange
