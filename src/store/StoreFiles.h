#pragma once

#include "core/Text.h"
#include "store/FieldDescription.h"
#include "store/RecordStore.h"
#include "store/SecureBytes.h"
#include "store/StoreFormat.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <array>
#include <functional>

// The two kinds of store of the program: the account directory "DL.edb" and one personal store
// per account, both in the run directory.
namespace StoreFiles
{
    constexpr int RecordFieldCount = 8;
    constexpr int RecordFieldLength = 1024;
    // The personal store's field names in book order (0 = "账号类别" .. 7 = "网址"), GBK.
    Text recordFieldName(int index);
    // The account directory's two fields, "账户" and "密码", GBK.
    Text accountFieldName();
    Text verifierFieldName();

    QString accountDirectoryPath(const QString& runDir);
    // The account name (GBK) followed by "data.edb".
    QString personalStorePath(const QString& runDir, const Text& account);

    // Creates the account directory when its file is missing: fields "账户" and "密码" (long enough
    // for a password verifier), protected by the directory password from the start. Returns true when
    // the file was missing, that is on the first start, even if it could not be created; the caller then
    // shows the first-start notice. Leaves no store current.
    bool ensureAccountDirectory(RecordStore& store, const QString& runDir, QVector<FieldDescription>& accountFieldList,
        const QByteArray& directoryPassword);
    bool openAccountDirectory(RecordStore& store, const QString& runDir, const QByteArray& directoryPassword);
} // namespace StoreFiles

// The signed-in user's personal store for one session. Its key is derived once, by prepare, from the
// salt in the store's header, and kept in sodium_malloc'ed memory until clear: loads and saves derive
// none. Each save draws a fresh nonce under the same key, and that nonce is the store's version: a save
// that finds another version than the one last read or written here refuses with Changed, unless told
// to overwrite.
class PersonalStore
{
public:
    using Values = std::array<QByteArrayView, StoreFiles::RecordFieldCount>;

    // Creates the store when it is missing, with its password in one atomic replace, and derives its key.
    StoreError prepare(const QString& runDir, const Text& account, QByteArrayView password);
    bool isPrepared() const { return m_key.isValid(); }
    // Wipes the key and the password.
    void clear();
    QString path() const { return m_path; }

    // Reads every record in order, deleted ones included: `begin` hears the count, `visit` gets each
    // record's values in book order, valid during the call. A missing store gives Missing.
    StoreError load(const std::function<void(int count)>& begin, const std::function<void(const Values&)>& visit);
    // Replaces the store's records with `count` records whose values `valuesOf` sets; `valueBytes` is
    // their total size, a hint. Nothing is written on failure.
    StoreError save(int count, qsizetype valueBytes, const std::function<void(int index, Values& values)>& valuesOf,
        bool overwrite);

private:
    // The key for this file, derived again only when its salt or cost is not the one known.
    StoreError keyFor(QByteArrayView file);

    QString m_path;
    SecureBytes m_password;
    StoreFormat::Key m_key;
    QByteArray m_version; // the header nonce last read or written here
};
