// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/StoreFile.h"

#include <array>
#include <functional>
#include <memory>

// One account's record table, "<account>data.edb", sealed under the account's login password and bound
// to the account's name. Opened once per session at sign-in, which derives its key; loads and saves then
// derive none. A save that finds on disk another version than the one last read or written here (or any
// store, when none is known) refuses with Changed unless told to overwrite.
class PersonalStore
{
public:
    static constexpr int FieldCount = 8;
    static constexpr int MaxFieldLength = 1024; // bytes of one value, the limit everywhere
    using Values = std::array<QByteArrayView, FieldCount>;

    static QString pathFor(const QString& runDir, const Text& account);
    // The field names in book order, GBK: "账号类别" .. "网址".
    static Text fieldName(int index);

    // Reads and opens the store, or creates it empty with its password in one replace when it is missing.
    // Whatever fails, the store stays usable: it knows no version, and a load or save says why.
    StoreError open(const QString& runDir, const Text& account, SecureBytes password);
    // Wipes the key and the password: the session is over.
    void close();
    // Opened, and not closed since: the password (and with it the key) is held.
    bool isOpen() const { return m_file && m_file->holdsPassword(); }
    const Text& account() const { return m_account; }
    QString versionPath(int version) const { return m_file ? m_file->versionPath(version) : QString(); }
    StoreFile* file() const { return m_file.get(); } // the primitive under it; none before open

    // Reads every record of the store, or of an earlier version, in order: `begin` hears the count,
    // `visit` gets each record's values in book order, valid during the call. A missing store gives Missing.
    // An earlier version read to `adopt` makes the store on disk the version known, as StoreFile::load does.
    StoreError load(const std::function<void(int count)>& begin, const std::function<void(const Values&)>& visit,
        int version = 0, bool adopt = true);
    // The number of records of the store or of an earlier version, only looked at: the version on disk is not
    // taken as known, so a save still finds another copy's write.
    StoreError rowCount(int version, int* count);
    // The newest earlier version that opens, 0 when none does.
    int newestOpeningVersion();
    // Renames an unreadable store to a dated name and starts an empty one.
    StoreError setAside(QString* asideName);
    // Replaces the store's records with `count` records whose values `valuesOf` sets; `valueBytes` is
    // their total size, a hint. A value over MaxFieldLength gives TooLong. Nothing is written on failure.
    StoreError save(int count, qsizetype valueBytes, const std::function<void(int index, Values& values)>& valuesOf,
        bool overwrite);

private:
    Text m_account;
    std::unique_ptr<StoreFile> m_file;
};
