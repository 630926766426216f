// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/SecureBytes.h"
#include "store/StoreError.h"
#include "store/StoreFormat.h"

#include <QString>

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

    // Reads the store (or an earlier version) under the lock, then opens it outside the lock; the key is
    // derived only when the one known does not fit. `body` views the clear body inside `file`. Opening the
    // store makes its version known; so does opening an earlier version to `adopt`, for the store it replaces.
    StoreError load(QByteArray& file, QByteArrayView& body, int version = 0, bool adopt = true);
    // Seals the body, then, under the lock, replaces the store, unless a store is on disk whose version is
    // not the one known (Changed; `overwrite` replaces it all the same). Nothing changes on failure.
    StoreError save(StoreFormat::BodyWriter& body, bool overwrite);
    const std::optional<QByteArray>& knownVersion() const { return m_version; } // as on disk: its leading bytes
    void forgetVersion() { m_version.reset(); } // the next save then finds the store changed, and asks
    // Renames the store to a dated name beside it, under the lock; nothing is deleted.
    StoreError setAside(QString* asideName);

private:
    StoreError read(QByteArray& bytes, int version, qint64 limit = -1) const;

    QString m_path;
    Text m_owner;
    SecureBytes m_password;
    quint32 m_algorithm;
    StoreFormat::Key m_key;
    std::optional<QByteArray> m_version; // none when unknown; empty when known to be missing
};
