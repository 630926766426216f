// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/PasswordCheck.h"

#include <limits>

// A build without zxcvbn-c: no password counts as weak, and the check says that it did not judge strength.
bool PasswordCheck::estimatesStrength()
{
    return false;
}

double PasswordCheck::estimateBits(const Text&, const QList<Text>&)
{
    return std::numeric_limits<double>::infinity();
}
