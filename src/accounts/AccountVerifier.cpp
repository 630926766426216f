// SPDX-License-Identifier: GPL-3.0-or-later

#include "accounts/AccountVerifier.h"

#include "store/StoreFormat.h"

#include <QRegularExpression>

#include <sodium.h>

namespace
{
    // Cost of newly made verifiers only; verify takes its cost from the verifier string, so
    // changing these never affects checking stored ones.
    unsigned long long g_opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    std::size_t g_memLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
} // namespace

void AccountVerifier::setVerifierCost(unsigned long long opsLimit, std::size_t memLimit)
{
    g_opsLimit = opsLimit;
    g_memLimit = memLimit;
}

QByteArray AccountVerifier::makeVerifier(const QByteArray& password)
{
    // An initialisation failure yields an empty array, which registration and a password change
    // treat as a failure.
    if (sodium_init() < 0) {
        return {};
    }
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(
            out, password.constData(), static_cast<unsigned long long>(password.size()), g_opsLimit, g_memLimit)
        != 0) {
        return {};
    }
    // crypto_pwhash_str writes a NUL-terminated string, so the array ends at the terminator.
    return QByteArray(out);
}

bool AccountVerifier::withinCostCaps(const Text& verifier)
{
    // "$argon2id$v=19$m=<KiB>,t=<passes>,p=<lanes>$...": read before libsodium spends anything on it.
    static const QRegularExpression costs(
        QStringLiteral("^\\$argon2id\\$v=19\\$m=([0-9]{1,10}),t=([0-9]{1,10}),p=1\\$"));
    const QRegularExpressionMatch match = costs.match(QString::fromLatin1(verifier));
    // Only argon2id, version 19, one lane passes. m is in KiB: m=65536 gives 67108864 bytes to the
    // caps check; ten digits at most keep the product within 64 bits.
    return match.hasMatch()
        && StoreFormat::withinCaps(match.captured(2).toULongLong(), match.captured(1).toULongLong() * 1024);
}

bool AccountVerifier::verify(const Text& verifier, const QByteArray& password)
{
    // A verifier of STRBYTES or more would leave no room for the terminator in the buffer below,
    // so it is refused before the copy.
    if (verifier.isEmpty() || verifier.size() >= crypto_pwhash_STRBYTES || !withinCostCaps(verifier)
        || sodium_init() < 0) {
        return false;
    }
    char str[crypto_pwhash_STRBYTES] = {};
    memcpy(str, verifier.constData(), static_cast<size_t>(verifier.size()));
    return crypto_pwhash_str_verify(str, password.constData(), static_cast<unsigned long long>(password.size())) == 0;
}
