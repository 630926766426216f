// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Text.h"
#include "store/StoreFile.h"

#include <QList>

// The account directory "DL.edb": one entry per registered account, its password only as a verifier.
// Its password is a published setting, so its key is a keyed hash of it and costs no derivation.
class AccountDirectory
{
public:
    struct Entry {
        Text account; // at most 20 bytes
        Text verifier;
    };

    AccountDirectory(const QString& runDir, const Text& directoryPassword);
    static QString pathIn(const QString& runDir);
    // Creates the directory, empty, unless a file lies under its name; true when none did (the first start).
    bool ensure();
    StoreError read(QList<Entry>& entries);
    // Appends the entry unless its account is registered (`taken`), in one replace; a directory another
    // copy changed meanwhile is read again first.
    StoreError add(const Entry& entry, bool* taken);
    StoreError write(const QList<Entry>& entries, bool overwrite); // Changed: another copy wrote since the read

private:
    StoreFile m_file;
};
