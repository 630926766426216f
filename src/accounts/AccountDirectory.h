#pragma once

#include "core/Text.h"

#include <QByteArray>
#include <QString>

class RecordStore;

// The accounts registered in this installation: one record per account, the password kept only
// as an Argon2id verifier.
class AccountDirectory
{
public:
    enum class SignInResult { Match, NoMatch, Unreadable };

    // Scans the directory for the first record whose account equals `account` byte for byte and
    // whose verifier accepts `password`. The directory is closed again before returning.
    static SignInResult signIn(RecordStore& store, const QString& runDir, const QByteArray& directoryPassword,
        const Text& account, const QByteArray& password);

    // Opens the directory and looks for the account, byte for byte, then closes it again; `opened`
    // tells whether it could be opened at all.
    static bool isAccountRegistered(RecordStore& store, const QString& runDir, const QByteArray& directoryPassword,
        const Text& account, bool* opened);

    // Appends the account to the current store (the open directory) and writes it to disk.
    static bool addAccount(RecordStore& store, const Text& account, const QByteArray& password);

    static QByteArray makeVerifier(const QByteArray& password);
    // False for a verifier that asks for more than the caps on key-derivation cost, untried.
    static bool verify(const Text& verifier, const QByteArray& password);
    static bool withinCostCaps(const Text& verifier);
    // Tests use the cheapest cost; production keeps libsodium's interactive cost.
    static void setVerifierCost(unsigned long long opsLimit, size_t memLimit);
};
