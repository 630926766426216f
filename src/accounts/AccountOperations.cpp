// SPDX-License-Identifier: GPL-3.0-or-later

#include "accounts/AccountOperations.h"

#include "accounts/AccountVerifier.h"
#include "accounts/PasswordChange.h"
#include "accounts/RegistrationRules.h"
#include "core/AsciiCase.h"
#include "core/RunDirectory.h"
#include "core/Settings.h"
#include "store/AccountDirectory.h"

#include <QScopeGuard>

#include <algorithm>

namespace AccountOperations
{
    namespace
    {
        // Builds a fresh directory object on each call from the run directory and the directory
        // password read from the settings file, so every operation picks up the settings as they
        // stand then.
        AccountDirectory directory()
        {
            return AccountDirectory(RunDirectory::path(), Settings::directoryPassword(Settings::path()));
        }

        QString busy(const QString& operation)
        {
            // Puts the operation's own words ahead of the shared busy notice, so sign-in and
            // registration report a held lock in the same way.
            return operation + QStringLiteral("：账户目录正被另一个程序使用，请稍后再试");
        }
    } // namespace

    QString Outcome::heading() const
    {
        // Only Failed gets the warning heading; Done and Refused share the hint heading.
        return kind == Kind::Failed ? QStringLiteral("告警 :") : QStringLiteral("提示 :");
    }

    bool prepareAccountDirectory()
    {
        return directory().ensure();
    }

    void foldPasswordCase(Text& password)
    {
        AsciiCase::toSmall(password);
    }

    Outcome signIn(const Text& account, const QByteArray& typed, Session* session)
    {
        // The typed bytes are copied before folding, so the caller's buffer keeps its case; the
        // guard zeroes the copy on every return, the early failures included.
        Text password = typed;
        foldPasswordCase(password);
        const auto wipe = qScopeGuard([&password] { password.fill('\0'); });
        QList<AccountDirectory::Entry> entries;
        const StoreError error = directory().read(entries);
        if (error == StoreError::Busy) {
            return { Outcome::Kind::Failed, busy(QStringLiteral("登录失败")) };
        }
        // Missing is let through as an empty directory: the lookup below then finds no entry and
        // gives the same wrong-credentials message as a bad password.
        if (error != StoreError::None && error != StoreError::Missing) {
            return { Outcome::Kind::Failed, QStringLiteral("账户目录无法打开，可能已损坏或正被使用") };
        }
        // The first record of the name decides: one verifier is tried, whatever the directory holds.
        const auto entry = std::find_if(entries.cbegin(), entries.cend(),
            [&account](const AccountDirectory::Entry& e) { return e.account == account; });
        if (entry == entries.cend() || !AccountVerifier::verify(entry->verifier, password)) {
            return { Outcome::Kind::Failed, QStringLiteral("密码或账户错误") };
        }
        // With a null session, as the password change and adopt pass, only the check is made and
        // no store is opened.
        if (session) {
            *session = openSession(account, SecureBytes::fromByteArray(password));
        }
        return { Outcome::Kind::Done, QStringLiteral("登录成功") };
    }

    Outcome registerAccount(const Text& account, const Text& typed, const Text& typedConfirmation)
    {
        Text password = typed;
        Text confirmation = typedConfirmation;
        foldPasswordCase(password);
        foldPasswordCase(confirmation);
        const auto wipe = qScopeGuard([&] {
            password.fill('\0');
            confirmation.fill('\0');
        });
        // The rules run on the folded copies, so a capital in the confirmation matches its small
        // letter in the password.
        const QString problem = RegistrationRules::registrationProblem(account, password, confirmation);
        if (!problem.isEmpty()) {
            return { Outcome::Kind::Refused, problem };
        }
        const Outcome taken { Outcome::Kind::Refused, QStringLiteral("该账号已经被注册") };
        AccountDirectory accounts = directory();
        QList<AccountDirectory::Entry> entries;
        StoreError error = accounts.read(entries);
        // The name is checked against whatever entries the read produced, whatever its error; a
        // taken name is refused before any derivation is spent.
        if (std::any_of(entries.cbegin(), entries.cend(), [&](const auto& e) { return e.account == account; })) {
            return taken;
        }
        bool isTaken = false;
        // Any other read error skips the derivation and the write and falls through to the failure
        // messages below.
        if (error == StoreError::None || error == StoreError::Missing) {
            // Derived before the directory is locked again: another copy waits milliseconds, not a derivation.
            const QByteArray verifier = AccountVerifier::makeVerifier(password);
            // An empty verifier means libsodium failed and is reported as a write failure; isTaken
            // catches a registration another copy made between the read and this add.
            error = verifier.isEmpty() ? StoreError::WriteFailed : accounts.add({ account, verifier }, &isTaken);
        }
        if (error == StoreError::Busy) {
            return { Outcome::Kind::Failed, busy(QStringLiteral("注册失败")) };
        }
        if (error != StoreError::None) {
            return { Outcome::Kind::Failed, QStringLiteral("注册失败：无法写入账户目录") };
        }
        return isTaken ? taken : Outcome { Outcome::Kind::Done, QStringLiteral("注册成功") };
    }

    Session openSession(const Text& account, SecureBytes password)
    {
        // A change of password a kill interrupted is finished, or undone, before the store is opened.
        PasswordChange::finishInterrupted(
            RunDirectory::path(), account, QByteArrayView(password.chars(), qsizetype(password.size())));
        Session session;
        // The password is moved into the store, which keeps it from here on; finishInterrupted
        // above only borrowed it through a view.
        session.opened = session.store.open(RunDirectory::path(), account, std::move(password));
        return session;
    }
} // namespace AccountOperations
