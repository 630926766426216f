// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/SecureBytes.h"
#include "store/StoreError.h"
#include "store/StoreFormat.h"

#include <QString>

#include <functional>
#include <optional>

// One encrypted store file, the primitive under both stores. On disk: our lock beside it, the file read
// whole (a regular file only, opened without blocking), and replaced whole by the atomic writer, which
// keeps the file it replaces as the newest of three earlier versions ("<file>.1" .. "<file>.3"). In
// memory: its owner (bound into every seal), the password, the key derived from it, and the version of
// the file last read or written here. Keys are derived outside the lock, which is held for milliseconds.
class StoreFile
{
public:
    static constexpr int kKeptVersions = 3;
    // How long a lock held by a live copy is waited for.
    static constexpr int kLockWaitMs = 3000;

    StoreFile(const QString& path, const Text& owner, SecureBytes password, quint32 algorithm = StoreFormat::kArgon2id);

    QString path() const { return m_path; }
    // The file of an earlier version, 1 the newest; 0 is the store itself.
    QString versionPath(int version) const;
    // Wipes the key and the password.
    void forget();
    bool holdsPassword() const { return m_password.size() > 0; }

    // Reads the store (or an earlier version) under the lock, then opens it outside the lock; the key is
    // derived only when the one known does not fit. `body` views the clear body inside `file`. Opening the
    // store makes its version known; so does opening an earlier version to `adopt`, for the store it replaces.
    StoreError load(QByteArray& file, QByteArrayView& body, int version = 0, bool adopt = true);
    // Seals the body, then, under the lock, replaces the store, unless a store is on disk whose version is
    // not the one known (Changed; `overwrite` replaces it all the same). A store sealed under another
    // password (unless it is the version known), or a change of password left unfinished beside it, gives
    // PasswordChanged whatever `overwrite` says: the rows are never sealed under a password that no longer
    // signs in. Nothing changes on failure.
    StoreError save(StoreFormat::BodyWriter& body, bool overwrite);
    // Seals the store, its earlier versions and a save's ".keep" again under `password` with one fresh
    // salt, under the lock from the first read to the last rename, so that a save of another copy waits
    // or is told Busy. Each file is written beside its target as "<file>.next"; `commit` (the new
    // verifier) runs once all are written, and the side files are renamed into place only when it
    // succeeds. A store or side file that cannot be read, opened or written stops the change whole:
    // the side files go and the old password opens everything as before. A kept version the old
    // password does not open is no copy of the rows under it, and stays as it is. Afterwards this file
    // holds the new password and key.
    StoreError changePassword(SecureBytes password, const std::function<StoreError()>& commit);
    // Under the lock, with this file's password: the side files of an interrupted change that open
    // with it replace their targets (the change took effect); those that do not are removed (it never did).
    void finishChange();
    // Another password for this copy (changed elsewhere), checked by the caller against the account's
    // verifier: its key is derived again from the store on disk, whose version stays unknown, so that the
    // next save asks first. A store on disk that this password does not open either is still never
    // replaced by a save: it may be under a password changed again meanwhile (set it aside first).
    StoreError usePassword(SecureBytes password);
    const std::optional<QByteArray>& knownVersion() const { return m_version; } // as on disk: its leading bytes
    void forgetVersion() { m_version.reset(); } // the next save then finds the store changed, and asks
    // Renames the store to a dated name beside it, under the lock; nothing is deleted.
    StoreError setAside(QString* asideName);

private:
    StoreError read(QByteArray& bytes, int version, qint64 limit = -1) const;
    QStringList changedFiles() const; // the files a change of password seals again
    StoreError resealInto(const QString& target, const StoreFormat::Key& key, bool isStore);
    QByteArrayView passwordView() const { return { m_password.chars(), qsizetype(m_password.size()) }; }

    QString m_path;
    Text m_owner;
    SecureBytes m_password;
    quint32 m_algorithm;
    StoreFormat::Key m_key;
    std::optional<QByteArray> m_version; // none when unknown; empty when known to be missing
};
