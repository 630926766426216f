// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "accounts/Session.h"
#include "core/SecureBytes.h"
#include "core/Text.h"

#include <QByteArray>
#include <QString>

// Sign-in and registration as whole operations on the account directory of the run directory, with the
// directory password from the settings file. Each reads the directory under its lock for milliseconds and
// derives outside it; a lock another copy holds is waited for a few seconds. The window only shows the
// outcome.
namespace AccountOperations
{
    struct Outcome {
        enum class Kind {
            Done, // the operation succeeded; `message` confirms it
            Refused, // the input was refused (a rule, a taken name); a hint
            Failed, // wrong credentials, or a busy, unreadable or unwritable directory; a warning
        };
        Kind kind = Kind::Failed;
        QString message;

        bool succeeded() const { return kind == Kind::Done; }
        // The notice box heading for this outcome.
        QString heading() const;
    };

    // Creates the account directory when no file lies under its name; true then (the first start), when
    // the caller shows the first-start notice, even if it could not be created.
    bool prepareAccountDirectory();

    // Passwords are not case-sensitive: wherever one is registered, checked or made a key, a capital letter
    // counts as its small letter. No registered password holds a capital, so every account signs in as before.
    void foldPasswordCase(Text& password);

    // Verifies the password against the first record of the account, one derivation, and on success opens
    // the account's personal store into `session`, one more: two derivations in all.
    Outcome signIn(const Text& account, const QByteArray& password, Session* session);
    // Checks the registration rules on the passwords with their case folded, then that the name is free, then
    // adds the account.
    Outcome registerAccount(const Text& account, const Text& password, const Text& confirmation);
    // The session of a signed-in account: its personal store opened, or created, with the password.
    Session openSession(const Text& account, SecureBytes password);
} // namespace AccountOperations
