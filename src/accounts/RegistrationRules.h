// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Text.h"

#include <QString>

// The checks a new account goes through before it is looked up in the account directory.
namespace RegistrationRules
{
    // Longest account name the stores keep whole.
    constexpr int maxAccountBytes = 20;
    constexpr int minPasswordBytes = 6;

    // True when the password starts with a GB 2312 Chinese character. Blanks (byte 32 and the
    // full-width blank A1 A1) are left out only to decide whether the password is long enough to
    // test; the first two bytes of the password itself decide.
    bool passwordStartsWithHanzi(const Text& password);

    // True when the account holds one of \ / : * ? " < > | or a control byte (0 to 31), characters a
    // file name cannot hold. The second byte of a double-byte character is not a character of its own.
    bool accountHasForbiddenCharacter(const Text& account);

    // The notice text of the first check that fails, in the order the user is told about them, or
    // an empty string when all pass. Whether the account is already registered is the caller's check.
    QString registrationProblem(const Text& account, const Text& password, const Text& confirmation);
    // The same checks for a new password alone, as a change of password runs them.
    QString newPasswordProblem(const Text& password, const Text& confirmation);
} // namespace RegistrationRules
