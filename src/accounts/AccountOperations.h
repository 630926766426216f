#pragma once

#include "core/Text.h"

#include <QByteArray>
#include <QString>

// Sign-in and registration as whole operations: each opens the account directory of the run directory,
// with the directory password from the settings file, and closes it again before returning. The window
// only shows the outcome.
namespace AccountOperations
{
    struct Outcome {
        enum class Kind {
            Done, // the operation succeeded; `message` confirms it
            Refused, // the input was refused (a rule, a taken name); a hint
            Failed, // wrong credentials or an unreadable or unwritable directory; a warning
        };
        Kind kind = Kind::Failed;
        QString message;

        bool succeeded() const { return kind == Kind::Done; }
        // The notice box heading for this outcome.
        QString heading() const;
    };

    // Creates the account directory when it is missing; true on the first start (see
    // StoreFiles::ensureAccountDirectory), when the caller shows the first-start notice.
    bool prepareAccountDirectory();

    Outcome signIn(const Text& account, const QByteArray& password);
    // Checks the registration rules, then that the name is free, then adds the account.
    Outcome registerAccount(const Text& account, const Text& password, const Text& confirmation);
} // namespace AccountOperations
