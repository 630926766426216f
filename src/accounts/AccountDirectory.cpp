/*
 * Turns account passwords into libsodium Argon2id verifier strings and looks accounts up in the
 * account directory store. makeVerifier hashes at the cost last set through setVerifierCost,
 * shared by every later call. verify first reads the cost the string states and refuses anything
 * above the store format's caps, before libsodium spends time or memory on it. signIn and
 * isAccountRegistered open the directory themselves, scan its records in order and close it before
 * returning. addAccount expects the directory already open and writes one record inside a
 * transaction.
 */
#include "accounts/AccountDirectory.h"

#include "store/RecordStore.h"
#include "store/StoreFiles.h"
#include "store/StoreFormat.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <sodium.h>

namespace
{
    unsigned long long g_opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    size_t g_memLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
} // namespace

void AccountDirectory::setVerifierCost(unsigned long long opsLimit, size_t memLimit)
{
    g_opsLimit = opsLimit;
    g_memLimit = memLimit;
}

QByteArray AccountDirectory::makeVerifier(const QByteArray& password)
{
    // sodium_init gives -1 on failure. The empty result then tells addAccount to refuse.
    if (sodium_init() < 0) {
        return {};
    }
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(
            out, password.constData(), static_cast<unsigned long long>(password.size()), g_opsLimit, g_memLimit)
        != 0) {
        return {};
    }
    // crypto_pwhash_str writes a zero-terminated string, so the QByteArray ends at that
    // terminator.
    return QByteArray(out);
}

bool AccountDirectory::withinCostCaps(const Text& verifier)
{
    // "$argon2id$v=19$m=<KiB>,t=<passes>,p=<lanes>$...": read before libsodium spends anything on it.
    static const QRegularExpression costs(
        QStringLiteral("^\\$argon2id\\$v=19\\$m=([0-9]{1,10}),t=([0-9]{1,10}),p=1\\$"));
    const QRegularExpressionMatch match = costs.match(QString::fromLatin1(verifier));
    // m is in KiB, so m=65536 is compared as 67108864 bytes against kMaxMemLimit. Another
    // algorithm or a lane count other than 1 fails the match.
    return match.hasMatch() && match.captured(2).toULongLong() <= StoreFormat::kMaxOpsLimit
        && match.captured(1).toULongLong() * 1024 <= StoreFormat::kMaxMemLimit;
}

bool AccountDirectory::verify(const Text& verifier, const QByteArray& password)
{
    // The copy below needs room for a terminating zero, so the verifier must be shorter than
    // crypto_pwhash_STRBYTES.
    if (verifier.isEmpty() || verifier.size() >= crypto_pwhash_STRBYTES || !withinCostCaps(verifier)
        || sodium_init() < 0) {
        return false;
    }
    char str[crypto_pwhash_STRBYTES] = {};
    memcpy(str, verifier.constData(), static_cast<size_t>(verifier.size()));
    return crypto_pwhash_str_verify(str, password.constData(), static_cast<unsigned long long>(password.size())) == 0;
}

AccountDirectory::SignInResult AccountDirectory::signIn(RecordStore& store, const QString& runDir,
    const QByteArray& directoryPassword, const Text& account, const QByteArray& password)
{
    if (!StoreFiles::openAccountDirectory(store, runDir, directoryPassword)) {
        // A directory that exists but will not open is Unreadable; a missing one simply holds no
        // match.
        return QFileInfo::exists(StoreFiles::accountDirectoryPath(runDir)) ? SignInResult::Unreadable
                                                                           : SignInResult::NoMatch;
    }
    bool matched = false;
    const int n = store.recordCount();
    for (int i = 1; i <= n; ++i) {
        // verify runs only on records whose account matches. A record whose password fails lets
        // the scan go on to later records.
        if (store.readField(StoreFiles::accountFieldName()) == account
            && verify(store.readField(StoreFiles::verifierFieldName()), password)) {
            matched = true;
            break;
        }
        store.skipRecord();
    }
    store.closeStore();
    return matched ? SignInResult::Match : SignInResult::NoMatch;
}

bool AccountDirectory::isAccountRegistered(
    RecordStore& store, const QString& runDir, const QByteArray& directoryPassword, const Text& account, bool* opened)
{
    const bool ok = StoreFiles::openAccountDirectory(store, runDir, directoryPassword);
    if (opened) {
        *opened = ok;
    }
    if (!ok) {
        return false;
    }
    bool found = false;
    const int n = store.recordCount();
    // Stops after the first record with the account; the password is not checked here.
    for (int i = 1; i <= n && !found; ++i) {
        found = store.readField(StoreFiles::accountFieldName()) == account;
        store.skipRecord();
    }
    store.closeStore();
    return found;
}

bool AccountDirectory::addAccount(RecordStore& store, const Text& account, const QByteArray& password)
{
    const QByteArray verifier = makeVerifier(password);
    // Hashing comes before the transaction, so a failed hash never touches the store.
    if (verifier.isEmpty() || !store.beginTransaction()) {
        return false;
    }
    if (!store.addBlankRecord() || !store.writeField(StoreFiles::accountFieldName(), account)
        || !store.writeField(StoreFiles::verifierFieldName(), verifier)) {
        // Any failed step ends in a rollback instead of a commit.
        store.rollbackTransaction();
        return false;
    }
    return store.commitTransaction();
}
