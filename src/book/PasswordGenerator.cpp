// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/PasswordGenerator.h"

#include <QList>

#include <sodium.h>

#include <algorithm>

namespace
{
    // The order in which chosen kinds are gathered by generate.
    constexpr PasswordGenerator::Kind kKinds[]
        = { PasswordGenerator::Digits, PasswordGenerator::Lower, PasswordGenerator::Upper, PasswordGenerator::Symbols };

    bool holdsAnyOf(const Text& password, const QByteArray& characters)
    {
        // True when any character of the password is in the set; false for an empty password.
        return std::any_of(password.cbegin(), password.cend(), [&](char c) { return characters.contains(c); });
    }
} // namespace

QByteArray PasswordGenerator::alphabet(Kind kind, bool withoutLookAlikes)
{
    QByteArray characters;
    switch (kind) {
    case Digits:
        characters = "0123456789";
        break;
    case Lower:
        characters = "abcdefghijklmnopqrstuvwxyz";
        break;
    case Upper:
        characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        break;
    case Symbols:
        characters = "!#$%&()*+,./:;<=>?@[]^_{}~";
        break;
    }
    if (withoutLookAlikes) {
        // Only the kinds that hold these characters shrink: digits keep eight characters, each
        // letter case loses one or two, and symbols stay whole.
        for (const char c : QByteArrayView("0O1lI")) {
            characters.replace(QByteArray(1, c), QByteArray());
        }
    }
    return characters;
}

Text PasswordGenerator::generate(const Options& options)
{
    QList<QByteArray> chosen;
    QByteArray all;
    for (const Kind kind : kKinds) {
        // Bits outside the four kinds are ignored, so a kinds value with none of them gives an
        // empty password.
        if (options.kinds & kind) {
            chosen.append(alphabet(kind, options.withoutLookAlikes));
            // Every character is drawn from all chosen kinds together, so a kind with more
            // characters turns up more often.
            all += chosen.last();
        }
    }
    // sodium_init returns a negative value only on failure; the password is then empty, as when no
    // kind is chosen.
    if (chosen.isEmpty() || sodium_init() < 0) {
        return {};
    }
    // A length below 8 becomes 8 and one above 64 becomes 64.
    const int length = std::clamp(options.length, MinLength, MaxLength);
    Text password(length, '\0');
    // At least eight characters and at most four kinds: a few draws at most, on average.
    do {
        for (char& c : password) {
            // randombytes_uniform gives 0 to size − 1, one index into the joined characters.
            c = all.at(static_cast<qsizetype>(randombytes_uniform(static_cast<uint32_t>(all.size()))));
        }
    } while (!std::all_of(
        chosen.cbegin(), chosen.cend(), [&](const QByteArray& kind) { return holdsAnyOf(password, kind); }));
    return password;
}
