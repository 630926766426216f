// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/AccountDirectory.h"

#include <QFileInfo>

#include <algorithm>

#include <sodium.h>

namespace
{
    const QVector<FieldDescription>& fields()
    {
        // "账户" and "密码", the latter as long as a crypto_pwhash_str verifier.
        static const QVector<FieldDescription> list { { "\xd5\xcb\xbb\xa7", 10, 20 },
            { "\xc3\xdc\xc2\xeb", 10, crypto_pwhash_STRBYTES } };
        return list;
    }
} // namespace

// DL.edb in the run directory, opened in the keyed-hash format with the directory password as
// secure bytes.
AccountDirectory::AccountDirectory(const QString& runDir, const Text& directoryPassword)
    : m_file(pathIn(runDir), Text(), SecureBytes::fromByteArray(directoryPassword), StoreFormat::kKeyedHash)
{
}

QString AccountDirectory::pathIn(const QString& runDir)
{
    return runDir + QStringLiteral("/DL.edb");
}

bool AccountDirectory::ensure()
{
    const QFileInfo info(m_file.path());
    // A dangling symlink counts as present and is not written over.
    const bool missing = !info.exists() && !info.isSymLink();
    if (missing) {
        // An empty directory is written without overwriting; ensure returns whether the file was
        // missing, not how the write went.
        write({}, false);
    }
    return missing;
}

StoreError AccountDirectory::read(QList<Entry>& entries)
{
    QByteArray file;
    QByteArrayView body;
    entries.clear();
    const StoreError error = m_file.load(file, body);
    const auto add = [&entries](const QByteArrayView* v) {
        entries.append({ v[0].toByteArray(), v[1].toByteArray() });
    };
    // A load failure is returned as it is and the body is not parsed; after a good load, a body
    // that readBody rejects gives Damaged, otherwise None.
    return error != StoreError::None
            || StoreFormat::readBody(
                body, 2, [](int) {}, add)
        ? error
        : StoreError::Damaged;
}

StoreError AccountDirectory::write(const QList<Entry>& entries, bool overwrite)
{
    StoreFormat::BodyWriter writer(fields(), quint32(entries.size()), entries.size() * 150);
    for (const Entry& e : entries) {
        // Each entry is written as two values, account then verifier, in the order of the list.
        const QByteArrayView values[2] = { e.account, e.verifier };
        writer.appendRecord(values);
    }
    return m_file.save(writer, overwrite);
}

StoreError AccountDirectory::add(const Entry& entry, bool* taken)
{
    // Another registration between the read and the write is read in, a few times at most.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QList<Entry> entries;
        // A missing file counts as an empty directory, so the first registration creates it.
        if (const StoreError error = read(entries); error != StoreError::None && error != StoreError::Missing) {
            return error;
        }
        *taken
            = std::any_of(entries.cbegin(), entries.cend(), [&](const Entry& e) { return e.account == entry.account; });
        // An account already present is reported through taken with None, and nothing is written.
        if (*taken) {
            return StoreError::None;
        }
        entries.append(entry);
        // Changed from the non-overwriting write sends the loop round again to reread; any other
        // result, success included, ends it.
        if (const StoreError error = write(entries, false); error != StoreError::Changed) {
            return error;
        }
    }
    // After five Changed results in a row the add gives up with Busy.
    return StoreError::Busy;
}
