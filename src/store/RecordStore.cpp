/*
 * Keeps the stores a process has open, through one shared instance, and runs record operations on
 * the current one: the store last opened, until closeStore drops it. Each open store holds its
 * path, its decoded contents, the key from its password, a record cursor and, where the folder
 * allows, a lock. A change outside a transaction is applied and written at once, and undone if the
 * write fails. Inside a transaction, changes stay in memory until commitTransaction writes them or
 * rollbackTransaction restores the snapshot. Operations report through succeed() and fail(), which
 * record the outcome for lastError().
 */
#include "store/RecordStore.h"

#include "store/SecureBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace
{
    QByteArrayView view(const SecureBytes& bytes)
    {
        // A view onto the secret bytes themselves; it is valid only while bytes lives.
        return QByteArrayView(bytes.chars(), static_cast<qsizetype>(bytes.size()));
    }

    // A field's value ends at its first zero byte.
    Text upToZero(const Text& value)
    {
        // "ab\0cd" reads as "ab"; a value with no zero byte is returned whole.
        const qsizetype zero = value.indexOf('\0');
        return zero < 0 ? value : value.first(zero);
    }
} // namespace

struct RecordStore::OpenStore {
    QString path;
    std::unique_ptr<StoreLock> lock; // null in a folder that refuses lock files: then nothing is written
    StoreContents contents;
    StoreFormat::Key key;
    // Index of the current record; when it equals the record count, no record is current.
    int cursor = 0;
    // As at beginTransaction; the key only once a password was set in the transaction.
    StoreContents saved;
    int savedCursor = 0;
    // Set only by the first setStorePassword in a transaction, so rollback restores the key the
    // transaction began with.
    std::optional<StoreFormat::Key> savedKey;
    bool inTransaction = false;
};

RecordStore::RecordStore() = default;

RecordStore::~RecordStore() = default;

RecordStore& RecordStore::shared()
{
    static RecordStore store;
    return store;
}

// Records the outcome; the bool lets callers return the result in one step.
bool RecordStore::succeed() const
{
    m_lastError = StoreError::None;
    return true;
}

bool RecordStore::fail(StoreError error) const
{
    m_lastError = error;
    return false;
}

bool RecordStore::isOpen(const QString& path) const
{
    for (const auto& s : m_open) {
        if (s->path == path) {
            return true;
        }
    }
    return false;
}

bool RecordStore::createStore(const QString& path, const QVector<FieldDescription>& fields, QByteArrayView password)
{
    StoreContents contents;
    // Fields are taken up to the first unnamed one: names a, b, "", c give two fields.
    for (const FieldDescription& f : fields) {
        if (f.name.isEmpty()) {
            break;
        }
        contents.fields.append(f);
    }
    if (!StoreFormat::validFields(contents.fields)) {
        return fail(StoreError::InvalidFields);
    }
    const QString file = normalizedPath(path);
    // The folder must exist; the file itself need not.
    if (path.isEmpty() || !QFileInfo(QFileInfo(file).absolutePath()).isDir()) {
        return fail(StoreError::Missing);
    }
    if (isOpen(file)) {
        return fail(StoreError::AlreadyOpen);
    }
    // The lock is local to this call, and the created store is not opened here; openStore is still
    // needed.
    StoreLock lock(file);
    if (const StoreError error = lock.acquire(); error != StoreError::None) {
        return fail(error);
    }
    QByteArray bytes;
    if (!StoreFormat::encode(contents, password, bytes)) {
        return fail(StoreError::WriteFailed);
    }
    const StoreError error = writeFile(file, bytes);
    return error == StoreError::None ? succeed() : fail(error);
}

bool RecordStore::openStore(const QString& path, const SecureBytes& password)
{
    return openStore(path, view(password));
}

bool RecordStore::openStore(const QString& path, QByteArrayView password)
{
    auto store = std::make_unique<OpenStore>();
    store->path = normalizedPath(path);
    if (path.isEmpty() || !QFileInfo::exists(store->path)) {
        return fail(StoreError::Missing);
    }
    if (isOpen(store->path)) {
        return fail(StoreError::AlreadyOpen);
    }
    store->lock = std::make_unique<StoreLock>(store->path);
    const StoreError lockError = store->lock->acquire();
    // Busy refuses the open; any other lock error falls through to a read-only open.
    if (lockError == StoreError::Busy) {
        return fail(lockError);
    }
    if (lockError != StoreError::None) {
        store->lock.reset(); // a read-only folder: the store is read, and its writes refused
    }
    QByteArray bytes;
    StoreError error = readFile(store->path, bytes);
    if (error == StoreError::None) {
        // The key comes from the file's bytes and the password. A failure here or in decode drops
        // the store unopened.
        error = StoreFormat::keyOf(bytes, password, store->key);
    }
    if (error == StoreError::None) {
        error = StoreFormat::decode(bytes, store->key, store->contents);
    }
    if (error != StoreError::None) {
        return fail(error);
    }
    // The new store becomes current; an earlier current store stays open in m_open.
    m_current = store.get();
    m_open.push_back(std::move(store));
    return succeed();
}

void RecordStore::closeStore()
{
    if (!m_current) {
        return;
    }
    for (auto it = m_open.begin(); it != m_open.end(); ++it) {
        if (it->get() == m_current) {
            // Erasing destroys the OpenStore, with its lock and key.
            m_open.erase(it);
            break;
        }
    }
    // No other open store becomes current; another openStore is needed.
    m_current = nullptr;
}

StoreError RecordStore::save(OpenStore& store)
{
    if (!store.lock) {
        return StoreError::WriteFailed;
    }
    QByteArray bytes;
    if (!StoreFormat::encode(store.contents, store.key, bytes)) {
        // Encoding failure is reported as TooLarge.
        return StoreError::TooLarge;
    }
    return writeFile(store.path, bytes);
}

// Applies a change; outside a transaction it is written at once, and undone when the write fails.
template <typename Change> bool RecordStore::change(Change&& apply)
{
    if (!m_current) {
        return fail(StoreError::NoCurrentStore);
    }
    OpenStore& store = *m_current;
    if (store.inTransaction) {
        const StoreError error = apply(store);
        return error == StoreError::None ? succeed() : fail(error);
    }
    // Copies kept so a failed write restores contents and cursor; no change touches the key.
    const StoreContents before = store.contents;
    const int cursor = store.cursor;
    StoreError error = apply(store);
    if (error == StoreError::None) {
        error = save(store);
    }
    // NotSynced keeps the change in memory yet still reports failure: a new record whose write
    // gives NotSynced stays in place while lastError says NotSynced.
    if (error != StoreError::None && error != StoreError::NotSynced) {
        store.contents = before;
        store.cursor = cursor;
    }
    return error == StoreError::None ? succeed() : fail(error);
}

bool RecordStore::setStorePassword(const SecureBytes& password)
{
    return setStorePassword(view(password));
}

bool RecordStore::setStorePassword(QByteArrayView password)
{
    if (!m_current) {
        return fail(StoreError::NoCurrentStore);
    }
    StoreFormat::Key key;
    if (!StoreFormat::makeKey(password, key)) {
        return fail(StoreError::WriteFailed);
    }
    if (m_current->inTransaction) {
        if (!m_current->savedKey) {
            // Only the first new password in a transaction keeps the old key.
            m_current->savedKey = std::move(m_current->key);
        }
        m_current->key = std::move(key);
        return succeed();
    }
    // Swapped in for the save; on failure the second swap puts the old key back.
    std::swap(m_current->key, key);
    const StoreError error = save(*m_current);
    if (error != StoreError::None && error != StoreError::NotSynced) {
        std::swap(m_current->key, key);
    }
    return error == StoreError::None ? succeed() : fail(error);
}

int RecordStore::recordCount() const
{
    return m_current ? int(m_current->contents.records.size()) : 0;
}

bool RecordStore::addBlankRecord()
{
    return change([](OpenStore& store) {
        StoreRecord record;
        record.values.resize(store.contents.fields.size());
        store.contents.records.append(record);
        // The new record becomes current.
        store.cursor = int(store.contents.records.size()) - 1;
        return StoreError::None;
    });
}

bool RecordStore::skipRecord()
{
    if (!m_current) {
        return fail(StoreError::NoCurrentStore);
    }
    // The cursor may step one past the last record, leaving none current; the next skip fails.
    if (m_current->cursor >= recordCount()) {
        return fail(StoreError::NoCurrentRecord);
    }
    ++m_current->cursor;
    return succeed();
}

Text RecordStore::readField(int number) const
{
    // Field numbers start at 1; any invalid case reads as empty text.
    if (!m_current || m_current->cursor >= recordCount() || number < 1 || number > m_current->contents.fields.size()) {
        return {};
    }
    return upToZero(m_current->contents.records.at(m_current->cursor).values.at(number - 1));
}

Text RecordStore::readField(const Text& name) const
{
    // An unknown name gives number 0 (index -1 plus 1), which reads as empty.
    return readField(fieldNumber(name));
}

int RecordStore::fieldIndex(const Text& name) const
{
    // Needs a current store; both callers check for one first.
    const QVector<FieldDescription>& fields = m_current->contents.fields;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (StoreFormat::sameName(fields.at(i).name, name)) {
            return int(i);
        }
    }
    return -1;
}

int RecordStore::fieldNumber(const Text& name) const
{
    return m_current ? fieldIndex(name) + 1 : 0;
}

bool RecordStore::writeField(const Text& name, const Text& value)
{
    if (!m_current) {
        return fail(StoreError::NoCurrentStore);
    }
    const int index = fieldIndex(name);
    if (index < 0) {
        return fail(StoreError::NoSuchField);
    }
    if (m_current->cursor >= recordCount()) {
        return fail(StoreError::NoCurrentRecord);
    }
    return change([index, &value](OpenStore& store) {
        const int max = store.contents.fields.at(index).maxLength;
        // Values longer than the field's maxLength are cut: 25 bytes into a 20-byte field keep the
        // first 20.
        store.contents.records[store.cursor].values[index] = value.size() > max ? value.first(max) : value;
        return StoreError::None;
    });
}

bool RecordStore::deleteAllRecords()
{
    return change([](OpenStore& store) {
        for (StoreRecord& r : store.contents.records) {
            // Only marks records; they stay counted and readable until purgeDeleted.
            r.deleted = true;
        }
        return StoreError::None;
    });
}

bool RecordStore::purgeDeleted()
{
    return change([](OpenStore& store) {
        store.contents.records.removeIf([](const StoreRecord& r) { return r.deleted; });
        // Cursor reset to the first record, since removal shifts indices.
        store.cursor = 0;
        return StoreError::None;
    });
}

bool RecordStore::beginTransaction()
{
    if (!m_current) {
        return fail(StoreError::NoCurrentStore);
    }
    if (m_current->inTransaction) {
        return fail(StoreError::TransactionActive);
    }
    // Snapshot that rollback restores; the key is saved only if a password is set later.
    m_current->saved = m_current->contents;
    m_current->savedCursor = m_current->cursor;
    m_current->inTransaction = true;
    return succeed();
}

bool RecordStore::commitTransaction()
{
    if (!m_current) {
        return fail(StoreError::NoCurrentStore);
    }
    if (!m_current->inTransaction) {
        // Committing with no transaction open succeeds and writes nothing.
        return succeed();
    }
    const StoreError error = save(*m_current);
    // Other failures roll back. NotSynced ends the transaction and keeps its changes, but still
    // reports failure.
    if (error != StoreError::None && error != StoreError::NotSynced) {
        rollbackTransaction();
        return fail(error);
    }
    m_current->inTransaction = false;
    m_current->saved = StoreContents();
    m_current->savedKey.reset();
    return error == StoreError::None ? succeed() : fail(error);
}

void RecordStore::rollbackTransaction()
{
    if (m_current && m_current->inTransaction) {
        m_current->contents = std::move(m_current->saved);
        m_current->saved = StoreContents();
        m_current->cursor = m_current->savedCursor;
        if (m_current->savedKey) {
            m_current->key = std::move(*m_current->savedKey);
            m_current->savedKey.reset();
        }
        m_current->inTransaction = false;
    }
}

bool RecordStore::inTransaction() const
{
    return m_current && m_current->inTransaction;
}

bool RecordStore::hasCurrentStore() const
{
    return m_current != nullptr;
}

QString RecordStore::currentPath() const
{
    return m_current ? m_current->path : QString();
}

QVector<FieldDescription> RecordStore::fields() const
{
    return m_current ? m_current->contents.fields : QVector<FieldDescription>();
}

StoreError RecordStore::lastError() const
{
    return m_lastError;
}

QString RecordStore::lastErrorString() const
{
    return errorString(m_lastError);
}
