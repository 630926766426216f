// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "accounts/AccountOperations.h"
#include "core/Text.h"

#include <QByteArrayView>
#include <QString>

class PersonalStore;

// The change of an account's login password as one whole operation: the new password checked by the
// registration rules, the old one by the account's verifier, then the personal store and every kept
// copy of it sealed again under the new password (a fresh salt) and the verifier replaced, all under the
// store's lock, in an order that a kill at any moment leaves an account that signs in with the old or
// the new password and shows every row (see the .cpp).
namespace PasswordChange
{
    using Outcome = AccountOperations::Outcome;

    Outcome change(const QString& runDir, const Text& account, const Text& oldPassword, const Text& newPassword,
        const Text& confirmation);

    // Run at sign-in, once the password matched the verifier and before the store is opened: finishes a
    // change a kill interrupted (a side file that opens with this password replaces its target) and
    // removes the side files of a change that never took effect. Costs a derivation only when such a
    // file lies there.
    void finishInterrupted(const QString& runDir, const Text& account, QByteArrayView password);

    // For a copy whose save found the store under another password (StoreError::PasswordChanged): when
    // `password` signs in to the account now, it becomes the store's password (a change a kill left
    // unfinished is finished with it) and the next save asks before it replaces the store. Otherwise
    // nothing changes, and the outcome says why.
    Outcome adopt(PersonalStore& store, const Text& password);
} // namespace PasswordChange
