#pragma once

#include "core/Text.h"
#include "store/FieldDescription.h"
#include "store/StoreError.h"
#include "store/StoreFormat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

class QLockFile;
class SecureBytes;

// A lock file beside a store, held by one running copy at a time. A lock whose owner is not running,
// or that names no owner and is older than a few seconds, is taken over; a live owner's never.
class StoreLock
{
public:
    static constexpr int kStaleMs = 3000;
    explicit StoreLock(const QString& storePath);
    ~StoreLock();
    // None, Busy, or WriteFailed when the folder refuses the lock file.
    StoreError acquire();

private:
    std::unique_ptr<QLockFile> m_lock;
};

// Password-protected record stores: each one file with a fixed list of text fields and an ordered
// sequence of records. Several stores may be open; record operations act on the current one.
//
// A store is read whole at open and written whole (one seal, one atomic replace) by every change
// outside a transaction, or once by commitTransaction. When a write fails the file and the open store
// stay as they were. An open store is locked against other running copies until it is closed.
class RecordStore
{
public:
    RecordStore();
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // The instance the program uses.
    static RecordStore& shared();

    // Creates (or replaces) the file as a store with the fields up to the first unnamed entry, no
    // records, protected by the password (none when empty), in one atomic replace. Does not open it.
    bool createStore(const QString& path, const QVector<FieldDescription>& fields, QByteArrayView password = {});
    // Opens the store and makes it current, cursor on the first record. On failure the store that was
    // current stays current.
    bool openStore(const QString& path, QByteArrayView password);
    bool openStore(const QString& path, const SecureBytes& password);
    // Closes the current store, dropping changes of an open transaction. Afterwards no store is current.
    void closeStore();
    // A fresh salt and key; an empty password removes the protection.
    bool setStorePassword(QByteArrayView password);
    bool setStorePassword(const SecureBytes& password);

    // Records marked deleted but not yet purged included; 0 without a current store.
    int recordCount() const;
    bool addBlankRecord();
    bool skipRecord();
    // The field's bytes up to the first zero byte; empty past the last record.
    Text readField(int number) const;
    Text readField(const Text& name) const;
    // Number (from 1) of the field with this name, letter case ignored as writeField does; 0 when none.
    int fieldNumber(const Text& name) const;
    // Cuts the value to the field's maximum length in bytes, even inside a double-byte character.
    bool writeField(const Text& name, const Text& value);
    bool deleteAllRecords();
    bool purgeDeleted();

    bool beginTransaction();
    // Writes the changes since beginTransaction once. On failure the file is unchanged and the store is
    // back as it was at beginTransaction.
    bool commitTransaction();
    void rollbackTransaction();
    bool inTransaction() const;

    bool hasCurrentStore() const;
    // Full path of the current store file; empty without one.
    QString currentPath() const;
    // Fields of the current store; empty without one.
    QVector<FieldDescription> fields() const;

    StoreError lastError() const;
    QString lastErrorString() const;
    static QString errorString(StoreError error);

    // Argon2id cost of keys made from now on; production keeps libsodium's interactive cost.
    static void setKdfCost(quint64 opsLimit, std::size_t memLimit);
    // Decodes a file's bytes as openStore would, without touching the disk.
    static StoreError inspect(const QByteArray& fileBytes, QByteArrayView password);
    // The path openStore and createStore use: ".edb" added when there is no extension, made absolute.
    static QString normalizedPath(const QString& path);
    // Reads a whole store file: Missing, SymbolicLink, Unreadable or TooLarge when it cannot.
    static StoreError readFile(const QString& path, QByteArray& bytes);
    // Replaces the file with the bytes through the atomic writer.
    static StoreError writeFile(const QString& path, QByteArrayView bytes);

private:
    struct OpenStore;

    template <typename Change> bool change(Change&& apply);
    StoreError save(OpenStore& store);
    bool succeed() const;
    bool fail(StoreError error) const;
    bool isOpen(const QString& path) const;
    int fieldIndex(const Text& name) const;

    std::vector<std::unique_ptr<OpenStore>> m_open;
    OpenStore* m_current = nullptr;
    mutable StoreError m_lastError = StoreError::None;
};
