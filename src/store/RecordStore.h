#pragma once

#include "store/FieldDescription.h"
#include "store/StoreError.h"
#include "text/Text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVector>

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QLockFile;
class SecureBytes;

// Password-protected record stores: each one file with a fixed list of text fields and an ordered
// sequence of records. Several stores may be open; record operations act on the current one.
//
// Changes are made in memory and written atomically (temporary file, fsync, rename). Outside a
// transaction every change writes the file itself; inside one, commitTransaction writes once. When
// a write fails the file and the open store stay as they were before the change or transaction.
// An open store is locked against other running copies with a lock file beside it.
class RecordStore
{
public:
    RecordStore();
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // The instance the program uses.
    static RecordStore& shared();

    // Creates (or empties) the file as a store with the fields up to the first unnamed entry, no
    // records and no password. Does not open it.
    bool createStore(const QString& path, const QVector<FieldDescription>& fields);
    // Opens the store and makes it current, cursor on the first record. On failure the store that was
    // current stays current.
    bool openStore(const QString& path, const QByteArray& password);
    bool openStore(const QString& path, const SecureBytes& password);
    // openStore for a write that replaces every record: the file is checked in full as openStore checks
    // it, but its records are dropped unread, as deleteAllRecords and purgeDeleted in a transaction
    // would drop them: the next commit or change writes the store without them, and closing before
    // that leaves the file as it was. The key of that write is derived meanwhile, beside the file's own.
    // The header, the key and the field list are checked here; the rest of the file is read and its
    // seal checked on another core while the caller goes on. A file the seal refuses fails the next
    // commit or change with Damaged, and any after it, and is left as it was.
    bool openStoreToReplace(const QString& path, const QByteArray& password);
    // Hears of the number of records, before they are read.
    using RecordsBegin = std::function<void(int recordCount)>;
    // Gets a record's values as readFieldView would, one per field; valid during the call.
    using RecordVisitor = std::function<void(const QByteArrayView* values, int count)>;
    // Opens the store as openStore would, reads every record in order (those marked deleted too) and lets
    // it go again, without making it current: `begin` hears of the record count once the file is found
    // whole and authentic, and the body is decrypted on another core while `visit` gets the records. Fails
    // as openStore fails, except that a body whose records do not parse fails with Damaged after the
    // records before the fault were visited.
    bool readStore(
        const QString& path, const QByteArray& password, const RecordsBegin& begin, const RecordVisitor& visit);
    // Closes the current store, dropping changes of an open transaction. Afterwards no store is current.
    void closeStore();
    // An empty password removes the protection.
    bool setStorePassword(const QByteArray& password);
    bool setStorePassword(const SecureBytes& password);

    // Records marked deleted but not yet purged included; 0 without a current store.
    int recordCount() const;
    bool addBlankRecord();
    bool skipRecord();
    // The field's bytes up to the first zero byte; empty past the last record.
    Text readField(int number) const;
    Text readField(const Text& name) const;
    // readField(number) without a copy: valid until the store next changes or closes.
    QByteArrayView readFieldView(int number) const;
    // Number (from 1) of the field with this name, letter case ignored as writeField does; 0 when none.
    int fieldNumber(const Text& name) const;
    // Cuts the value to the field's maximum length in bytes, even inside a double-byte character.
    bool writeField(const Text& name, const Text& value);
    // addBlankRecord followed by a writeField per value, as one change: values[i] goes to field i + 1,
    // cut the same way; fields without a value stay empty. More values than fields: NoSuchField.
    bool appendRecord(std::span<const QByteArrayView> values);
    // appendRecord of `count` records as one change, the values of each (0 to count - 1) set by
    // `valuesOf`: values[i] goes to field i + 1, as many as the store has fields, each empty until set.
    using RecordValues = std::function<void(int index, QByteArrayView* values)>;
    bool appendRecords(int count, const RecordValues& valuesOf);
    // Room for this many more records and bytes of values, so that appending them does not reallocate.
    // In a transaction on a store opened to replace its records, before any is appended, the commit's
    // write starts at once and goes on beside the appends; it is taken up by the commit when the
    // records appended are exactly those announced (values within their fields), and dropped by any
    // other change.
    void reserveRecords(int count, qsizetype valueBytes);
    bool deleteAllRecords();
    bool purgeDeleted();

    bool beginTransaction();
    // Writes the changes since beginTransaction once. On failure (WriteFailed) the file is unchanged
    // and the store is back as it was at beginTransaction.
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

    // Argon2id cost of files written from now on; production keeps libsodium's interactive cost.
    static void setKdfCost(quint64 opsLimit, std::size_t memLimit);
    // Decodes a file's bytes as openStore would, without touching the disk.
    static StoreError inspect(const QByteArray& fileBytes, const QByteArray& password);
    // The path openStore and createStore use: ".edb" added when there is no extension, made absolute.
    static QString normalizedPath(const QString& path);

private:
    struct OpenStore;
    struct State;
    struct WriteAhead;

    bool open(const QString& path, QByteArrayView password, bool toReplace = false);
    // Every open starts here: the file found, not open already, and locked.
    StoreError findAndLock(const QString& path, QString& file, std::unique_ptr<QLockFile>& lock) const;
    bool setPassword(QByteArrayView password);
    template <typename Change> bool change(Change&& apply, bool keepsWriteAhead = false);
    StoreError save(OpenStore& store);
    bool succeed() const;
    bool fail(StoreError error) const;
    bool isOpen(const QString& canonicalPath) const;
    int fieldIndex(const Text& name) const;

    std::vector<std::unique_ptr<OpenStore>> m_open;
    OpenStore* m_current = nullptr;
    mutable StoreError m_lastError = StoreError::None;
};
