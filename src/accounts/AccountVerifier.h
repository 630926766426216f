// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Text.h"

#include <QByteArray>

#include <cstddef>

// An account's password as the directory keeps it: an Argon2id verifier (crypto_pwhash_str) of the
// whole password as typed.
namespace AccountVerifier
{
    QByteArray makeVerifier(const QByteArray& password);
    // False for a verifier that asks for more than the caps on key-derivation cost, untried.
    bool verify(const Text& verifier, const QByteArray& password);
    bool withinCostCaps(const Text& verifier);
    // Tests use the cheapest cost; production keeps libsodium's interactive cost.
    void setVerifierCost(unsigned long long opsLimit, std::size_t memLimit);
} // namespace AccountVerifier
