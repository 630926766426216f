#include "store/RecordStore.h"

#include "files/AtomicFile.h"
#include "files/ReplacedFile.h"
#include "memory/LargeBuffer.h"
#include "store/SealAhead.h"
#include "store/SecureBytes.h"
#include "store/StoreFormat.h"
#include "threads/Beside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cstring>
#include <future>

namespace
{
    constexpr int kLockTimeoutMs = 1000;
    // Larger files cannot be a store we wrote: 1024 bytes a field does not get near this.
    constexpr qint64 kMaxFileSize = qint64(1) << 31;

    QByteArrayView view(const SecureBytes& bytes)
    {
        return QByteArrayView(bytes.chars(), static_cast<qsizetype>(bytes.size()));
    }

    bool writeAtomically(const QString& path, const QByteArray& bytes)
    {
        AtomicFile file(path);
        return file.open(true) && file.write(bytes.constData(), bytes.size()) && file.commit();
    }

    // A lock held by a live copy stays Busy however old it is; a dead owner's lock is taken over.
    StoreError acquire(QLockFile& lock)
    {
        lock.setStaleLockTime(0);
        if (lock.tryLock(kLockTimeoutMs)) {
            return StoreError::None;
        }
        return lock.error() == QLockFile::LockFailedError ? StoreError::Busy : StoreError::WriteFailed;
    }

    // A field's value ends at its first zero byte.
    QByteArrayView upToZero(QByteArrayView value)
    {
        const void* zero = value.isEmpty() ? nullptr : std::memchr(value.data(), 0, size_t(value.size()));
        return zero ? value.first(static_cast<const char*>(zero) - value.data()) : value;
    }

    QString lockPath(const QString& storePath)
    {
        return storePath + QStringLiteral(".lock");
    }

    // Reads bytes `from` to `to` into place. A file that ended sooner is judged by what was read: the
    // bytes end there.
    StoreError readInto(QFile& in, QByteArray& bytes, qsizetype from, qsizetype to)
    {
        qsizetype got = from;
        while (got < to) {
            const qint64 n = in.read(bytes.data() + got, to - got);
            if (n <= 0) {
                break;
            }
            got += qsizetype(n);
        }
        if (in.error() != QFileDevice::NoError) {
            return StoreError::Unreadable;
        }
        if (got < to) {
            bytes.truncate(got);
        }
        return StoreError::None;
    }

    // Opens the store file to replace its records. The fields are read from its head; the rest of the
    // file is read and its seal checked on the other core, while the records that replace the old ones
    // are made, and `check` gives that seal's verdict. A file that must be read whole (version 1, or a
    // field list longer than the head) is checked at once.
    StoreError openToReplace(std::unique_ptr<QFile> in, QByteArray bytes, QByteArrayView password,
        PackedContents& contents, std::future<StoreError>& check)
    {
        const qsizetype size = bytes.size();
        const qsizetype head = std::min(size, StoreFormat::kHeadSize);
        if (const StoreError error = readInto(*in, bytes, 0, head); error != StoreError::None) {
            return error;
        }
        auto unlocked = std::make_unique<StoreFormat::Unlocked>();
        bool whole = false;
        const QByteArrayView headBytes = QByteArrayView(bytes).first(std::min(bytes.size(), head));
        StoreError error = StoreFormat::unlockHead(headBytes, bytes.size(), password, *unlocked, whole);
        if (error != StoreError::None) {
            return error;
        }
        if (whole) {
            error = readInto(*in, bytes, head, bytes.size());
            return error != StoreError::None ? error : StoreFormat::decodeFields(std::move(bytes), password, contents);
        }
        error = StoreFormat::readFieldList(headBytes, *unlocked, contents, whole);
        if (error != StoreError::None) {
            return error;
        }
        if (whole) {
            error = readInto(*in, bytes, head, bytes.size());
            if (error == StoreError::None) {
                error = StoreFormat::checkSeal(bytes, *unlocked);
            }
            return error != StoreError::None ? error : StoreFormat::readFieldList(bytes, *unlocked, contents, whole);
        }
        check = beside([in = std::move(in), bytes = std::move(bytes), head, unlocked = std::move(unlocked)]() mutable {
            const StoreError readError = readInto(*in, bytes, head, bytes.size());
            in->close();
            return readError != StoreError::None ? readError : StoreFormat::checkSeal(bytes, *unlocked);
        });
        return StoreError::None;
    }
} // namespace

struct RecordStore::State {
    PackedContents contents;
    int cursor = 0;
    std::shared_ptr<const SecureBytes> password; // null or empty: no password
};

struct RecordStore::OpenStore {
    QString path; // canonical
    std::unique_ptr<QLockFile> lock;
    State state;
    State saved; // as at beginTransaction
    bool inTransaction = false;
    bool dirty = false;
    int lastField = -1; // fields are mostly written in order: look after the last one first
    // Made ahead for the next write under the current password, and used by that write alone.
    std::unique_ptr<StoreFormat::SealKey> sealKey;
    // Opened to replace and not written since: the records dropped at the open are still in the file,
    // so the next commit writes even without a change of its own.
    bool replacing = false;
    // The verdict on the seal of a file opened to replace, while it is being checked, and after: nothing
    // is written before it is in, and nothing at all when it refused the file.
    std::future<StoreError> sealCheck;
    StoreError sealError = StoreError::None;
    std::unique_ptr<WriteAhead> ahead;
    // The file the last write replaced, let go on another thread once the store is closed.
    ReplacedFile replaced;

    ~OpenStore()
    {
        ahead.reset(); // it reads the contents about to be wiped
        saved = State();
        state.contents.wipe();
    }
};

// The commit's write, begun while the records that replace the old ones are appended.
struct RecordStore::WriteAhead {
    explicit WriteAhead(const QString& path)
        : file(path)
    {
    }
    AtomicFile file;
    std::unique_ptr<StoreFormat::SealKey> sealKey;
    std::unique_ptr<SealAhead> seal; // last: abandoned before the key and the file go
};

RecordStore::RecordStore() = default;

RecordStore::~RecordStore() = default;

RecordStore& RecordStore::shared()
{
    static RecordStore store;
    return store;
}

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

QString RecordStore::normalizedPath(const QString& path)
{
    QString p = path;
    if (QFileInfo(p).suffix().isEmpty()) {
        p += QStringLiteral(".edb");
    }
    return QDir::cleanPath(QDir::current().absoluteFilePath(p));
}

bool RecordStore::isOpen(const QString& canonicalPath) const
{
    for (const auto& s : m_open) {
        if (s->path == canonicalPath) {
            return true;
        }
    }
    return false;
}

bool RecordStore::createStore(const QString& path, const QVector<FieldDescription>& fields)
{
    StoreContents contents;
    for (const FieldDescription& f : fields) {
        if (f.name.isEmpty()) {
            break;
        }
        contents.fields.append(f);
    }
    if (!StoreFormat::validFields(contents.fields)) {
        return fail(StoreError::InvalidFields);
    }
    if (path.isEmpty()) {
        return fail(StoreError::Missing);
    }
    const QString target = normalizedPath(path);
    const QFileInfo info(target);
    if (!QFileInfo(info.absolutePath()).isDir()) {
        return fail(StoreError::Missing);
    }
    const QString file = info.exists() ? info.canonicalFilePath() : target;
    if (isOpen(file)) {
        return fail(StoreError::AlreadyOpen);
    }
    QLockFile lock(lockPath(file));
    const StoreError lockError = acquire(lock);
    if (lockError != StoreError::None) {
        return fail(lockError);
    }
    QByteArray bytes;
    if (!StoreFormat::encode(contents, {}, bytes) || !writeAtomically(file, bytes)) {
        return fail(StoreError::WriteFailed);
    }
    return succeed();
}

bool RecordStore::openStore(const QString& path, const QByteArray& password)
{
    return open(path, QByteArrayView(password));
}

bool RecordStore::openStore(const QString& path, const SecureBytes& password)
{
    return open(path, view(password));
}

bool RecordStore::openStoreToReplace(const QString& path, const QByteArray& password)
{
    return open(path, QByteArrayView(password), true);
}

StoreError RecordStore::findAndLock(const QString& path, QString& file, std::unique_ptr<QLockFile>& lock) const
{
    if (path.isEmpty()) {
        return StoreError::Missing;
    }
    const QFileInfo info(normalizedPath(path));
    if (!info.exists()) {
        return StoreError::Missing;
    }
    if (!info.isFile()) {
        return StoreError::Unreadable;
    }
    file = info.canonicalFilePath();
    if (isOpen(file)) {
        return StoreError::AlreadyOpen;
    }
    lock = std::make_unique<QLockFile>(lockPath(file));
    return acquire(*lock);
}

namespace
{
    // The file opened for reading, and a buffer of its size.
    StoreError openForReading(const QString& file, std::unique_ptr<QFile>& in, QByteArray& bytes)
    {
        in = std::make_unique<QFile>(file);
        if (!in->open(QIODevice::ReadOnly)) {
            return StoreError::Unreadable;
        }
        if (in->size() > kMaxFileSize) {
            return StoreError::Damaged;
        }
        bytes = LargeBuffer::uninitialized(in->size());
        return StoreError::None;
    }
} // namespace

bool RecordStore::open(const QString& path, QByteArrayView password, bool toReplace)
{
    auto store = std::make_unique<OpenStore>();
    if (const StoreError error = findAndLock(path, store->path, store->lock); error != StoreError::None) {
        return fail(error);
    }
    // Declared before the derivation, so that the derivation is joined first on every return.
    auto sealKey = toReplace ? std::make_unique<StoreFormat::SealKey>() : nullptr;
    std::future<bool> derivation;
    if (sealKey) {
        derivation = beside([&] { return StoreFormat::deriveSealKey(password, *sealKey); });
    }
    std::unique_ptr<QFile> in;
    QByteArray bytes;
    StoreError error = openForReading(store->path, in, bytes);
    if (error != StoreError::None) {
        return fail(error);
    }
    if (toReplace) {
        error = openToReplace(std::move(in), std::move(bytes), password, store->state.contents, store->sealCheck);
    } else {
        error = readInto(*in, bytes, 0, bytes.size());
        if (error == StoreError::None) {
            error = StoreFormat::decode(std::move(bytes), password, store->state.contents);
        }
    }
    if (error != StoreError::None) {
        return fail(error);
    }
    if (derivation.valid() && derivation.get()) {
        store->sealKey = std::move(sealKey);
    }
    store->replacing = toReplace;
    if (!password.isEmpty()) {
        store->state.password = std::make_shared<const SecureBytes>(password.data(), std::size_t(password.size()));
    }
    m_current = store.get();
    m_open.push_back(std::move(store));
    return succeed();
}

bool RecordStore::readStore(
    const QString& path, const QByteArray& password, const RecordsBegin& begin, const RecordVisitor& visit)
{
    QString file;
    std::unique_ptr<QLockFile> lock;
    if (const StoreError error = findAndLock(path, file, lock); error != StoreError::None) {
        return fail(error);
    }
    std::unique_ptr<QFile> in;
    QByteArray bytes;
    StoreError error = openForReading(file, in, bytes);
    if (error == StoreError::None) {
        error = readInto(*in, bytes, 0, bytes.size());
    }
    if (error == StoreError::None) {
        in.reset();
        error = StoreFormat::readRecords(
            bytes, password, [&begin](const QVector<FieldDescription>&, int count) { begin(count); }, visit);
    }
    return error == StoreError::None ? succeed() : fail(error);
}

void RecordStore::closeStore()
{
    if (!m_current) {
        return;
    }
    ReplacedFile replaced;
    for (auto it = m_open.begin(); it != m_open.end(); ++it) {
        if (it->get() == m_current) {
            replaced = std::move((*it)->replaced);
            m_open.erase(it); // unlocks, and wipes the password with its last holder
            break;
        }
    }
    // Only now: removing the lock file would otherwise wait for the disk to take the space back.
    ReplacedFile::letGoBeside(std::move(replaced));
    m_current = nullptr;
    m_lastError = StoreError::None;
}

template <typename Change> bool RecordStore::change(Change&& apply, bool keepsWriteAhead)
{
    OpenStore& s = *m_current;
    if (!keepsWriteAhead) {
        s.ahead.reset();
    }
    if (s.inTransaction) {
        apply(s.state);
        s.dirty = true;
        return succeed();
    }
    State before = s.state;
    apply(s.state);
    if (const StoreError error = save(s); error != StoreError::None) {
        s.state.contents.wipe();
        s.state = std::move(before);
        return fail(error);
    }
    before.contents.wipe();
    return succeed();
}

StoreError RecordStore::save(OpenStore& store)
{
    if (store.sealCheck.valid()) {
        store.sealError = store.sealCheck.get();
    }
    if (store.sealError != StoreError::None) {
        return store.sealError;
    }
    if (const std::unique_ptr<WriteAhead> ahead = std::move(store.ahead)) {
        if (ahead->seal->finish(store.state.contents)) {
            if (!ahead->file.commit(&store.replaced)) {
                return StoreError::WriteFailed;
            }
            store.replacing = false;
            return StoreError::None;
        }
        if (ahead->seal->failed()) {
            return StoreError::WriteFailed;
        }
        // Not the records announced: they are written as any others, under a key of their own.
    }
    const QByteArrayView password = store.state.password ? view(*store.state.password) : QByteArrayView();
    // A salt serves one write: the key made ahead goes with it, whatever becomes of the write.
    const std::unique_ptr<StoreFormat::SealKey> sealKey = std::move(store.sealKey);
    // The file is written as it is sealed.
    AtomicFile file(store.path);
    if (!file.open(true)
        || !StoreFormat::write(store.state.contents, password, sealKey.get(),
            [&file](const char* data, qsizetype size) { return file.write(data, size); })
        || !file.commit(&store.replaced)) {
        return StoreError::WriteFailed;
    }
    store.replacing = false;
    return StoreError::None;
}

bool RecordStore::setStorePassword(const QByteArray& password)
{
    return setPassword(QByteArrayView(password));
}

bool RecordStore::setStorePassword(const SecureBytes& password)
{
    return setPassword(view(password));
}

bool RecordStore::setPassword(QByteArrayView password)
{
    if (!m_current) {
        return fail(StoreError::NoCurrentStore);
    }
    m_current->sealKey.reset(); // made for the old password
    std::shared_ptr<const SecureBytes> secret;
    if (!password.isEmpty()) {
        secret = std::make_shared<const SecureBytes>(password.data(), std::size_t(password.size()));
    }
    return change([&](State& s) { s.password = std::move(secret); });
}

int RecordStore::recordCount() const
{
    if (!m_current) {
        fail(StoreError::NoCurrentStore);
        return 0;
    }
    succeed();
    return m_current->state.contents.recordCount();
}

bool RecordStore::addBlankRecord()
{
    if (!m_current) {
        return fail(StoreError::NoCurrentStore);
    }
    return change([](State& s) {
        s.contents.appendBlank();
        s.cursor = s.contents.recordCount() - 1;
    });
}

bool RecordStore::skipRecord()
{
    if (!m_current) {
        return fail(StoreError::NoCurrentStore);
    }
    State& s = m_current->state;
    if (s.cursor >= s.contents.recordCount()) {
        return fail(StoreError::NoCurrentRecord);
    }
    ++s.cursor;
    return succeed();
}

int RecordStore::fieldIndex(const Text& name) const
{
    const QVector<FieldDescription>& fields = m_current->state.contents.fields;
    const int next = m_current->lastField + 1;
    if (next < fields.size() && StoreFormat::sameName(fields.at(next).name, name)) {
        m_current->lastField = next;
        return next;
    }
    for (int i = 0; i < fields.size(); ++i) {
        if (StoreFormat::sameName(fields.at(i).name, name)) {
            m_current->lastField = i;
            return i;
        }
    }
    return -1;
}

int RecordStore::fieldNumber(const Text& name) const
{
    if (!m_current) {
        fail(StoreError::NoCurrentStore);
        return 0;
    }
    const int index = fieldIndex(name);
    if (index < 0) {
        fail(StoreError::NoSuchField);
        return 0;
    }
    succeed();
    return index + 1;
}

QByteArrayView RecordStore::readFieldView(int number) const
{
    if (!m_current) {
        fail(StoreError::NoCurrentStore);
        return {};
    }
    const State& s = m_current->state;
    if (number < 1 || number > s.contents.fieldCount()) {
        fail(StoreError::NoSuchField);
        return {};
    }
    succeed();
    if (s.cursor >= s.contents.recordCount()) {
        return {};
    }
    return upToZero(s.contents.value(s.cursor, number - 1));
}

Text RecordStore::readField(int number) const
{
    return readFieldView(number).toByteArray();
}

Text RecordStore::readField(const Text& name) const
{
    if (!m_current) {
        fail(StoreError::NoCurrentStore);
        return {};
    }
    return readField(fieldIndex(name) + 1);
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
    if (m_current->state.cursor >= m_current->state.contents.recordCount()) {
        return fail(StoreError::NoCurrentRecord);
    }
    return change([&](State& s) { s.contents.setValue(s.cursor, index, value); });
}

bool RecordStore::appendRecord(std::span<const QByteArrayView> values)
{
    if (!m_current) {
        return fail(StoreError::NoCurrentStore);
    }
    if (values.size() > size_t(m_current->state.contents.fieldCount())) {
        return fail(StoreError::NoSuchField);
    }
    return appendRecords(1, [values](int, QByteArrayView* out) { std::copy(values.begin(), values.end(), out); });
}

bool RecordStore::appendRecords(int count, const RecordValues& valuesOf)
{
    if (!m_current) {
        return fail(StoreError::NoCurrentStore);
    }
    if (count <= 0) {
        return succeed();
    }
    OpenStore& store = *m_current;
    return change(
        [&](State& s) {
            std::vector<QByteArrayView> values(size_t(s.contents.fieldCount()));
            // In batches, so that a write ahead hears of the records as they come.
            constexpr int kBatch = 1024;
            for (int done = 0; done < count;) {
                const int batch = std::min(kBatch, count - done);
                const int appended = s.contents.appendInPlace(done, batch, valuesOf);
                done += appended;
                if (store.ahead) {
                    store.ahead->seal->follow(s.contents);
                }
                if (appended < batch) {
                    // The buffer must grow, and move: a write ahead reading it is dropped first.
                    store.ahead.reset();
                    std::fill(values.begin(), values.end(), QByteArrayView());
                    valuesOf(done, values.data());
                    s.contents.append(values.data(), int(values.size()));
                    ++done;
                }
            }
            s.cursor = s.contents.recordCount() - 1;
        },
        true);
}

void RecordStore::reserveRecords(int count, qsizetype valueBytes)
{
    if (!m_current || count <= 0) {
        return;
    }
    OpenStore& store = *m_current;
    store.ahead.reset();
    PackedContents& contents = store.state.contents;
    contents.reserve(contents.recordCount() + count, valueBytes);
    // All the records of a store opened to replace them: the commit's write starts as they come in.
    if (!store.inTransaction || !store.replacing || !store.sealKey || valueBytes < StoreFormat::kPartBytes
        || !SealAhead::canStart(contents, count, valueBytes)) {
        return;
    }
    auto ahead = std::make_unique<WriteAhead>(store.path);
    if (!ahead->file.open(true)) {
        return; // the commit finds the same refusal
    }
    ahead->sealKey = std::move(store.sealKey);
    AtomicFile* const file = &ahead->file;
    ahead->seal = std::make_unique<SealAhead>(contents, count, valueBytes, *ahead->sealKey,
        [file](const char* data, qsizetype size) { return file->write(data, size); });
    store.ahead = std::move(ahead);
}

bool RecordStore::deleteAllRecords()
{
    if (!m_current) {
        return fail(StoreError::NoCurrentStore);
    }
    return change([](State& s) { s.contents.markAllDeleted(); });
}

bool RecordStore::purgeDeleted()
{
    if (!m_current) {
        return fail(StoreError::NoCurrentStore);
    }
    return change([](State& s) {
        s.contents.removeDeleted();
        s.cursor = 0;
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
    m_current->saved = m_current->state;
    m_current->inTransaction = true;
    m_current->dirty = false;
    return succeed();
}

bool RecordStore::commitTransaction()
{
    if (!m_current) {
        return fail(StoreError::NoCurrentStore);
    }
    OpenStore& s = *m_current;
    if (!s.inTransaction) {
        return succeed();
    }
    s.inTransaction = false;
    if (const StoreError error = s.dirty || s.replacing ? save(s) : StoreError::None; error != StoreError::None) {
        s.state.contents.wipe();
        s.state = std::move(s.saved);
        s.saved = State();
        return fail(error);
    }
    s.saved.contents.wipe();
    s.saved = State();
    return succeed();
}

void RecordStore::rollbackTransaction()
{
    if (!m_current || !m_current->inTransaction) {
        return;
    }
    m_current->ahead.reset();
    m_current->state.contents.wipe();
    m_current->state = std::move(m_current->saved);
    m_current->saved = State();
    m_current->inTransaction = false;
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
    return m_current ? m_current->state.contents.fields : QVector<FieldDescription>();
}

StoreError RecordStore::lastError() const
{
    return m_lastError;
}

QString RecordStore::lastErrorString() const
{
    return errorString(m_lastError);
}

QString RecordStore::errorString(StoreError error)
{
    switch (error) {
    case StoreError::None:
        return {};
    case StoreError::Missing:
        return QStringLiteral("数据文件不存在");
    case StoreError::Unreadable:
        return QStringLiteral("数据文件无法读取");
    case StoreError::Busy:
        return QStringLiteral("数据文件正被另一个程序使用");
    case StoreError::Damaged:
        return QStringLiteral("数据文件已损坏");
    case StoreError::WrongPassword:
        return QStringLiteral("数据文件已损坏或密码不符");
    case StoreError::AlreadyOpen:
        return QStringLiteral("数据文件已经打开");
    case StoreError::UnsupportedVersion:
        return QStringLiteral("数据文件的格式不受支持");
    case StoreError::InvalidFields:
        return QStringLiteral("字段列表无效");
    case StoreError::WriteFailed:
        return QStringLiteral("磁盘拒绝写入");
    case StoreError::NoCurrentStore:
        return QStringLiteral("没有打开的数据文件");
    case StoreError::NoSuchField:
        return QStringLiteral("数据文件没有这个字段");
    case StoreError::NoCurrentRecord:
        return QStringLiteral("没有当前记录");
    case StoreError::TransactionActive:
        return QStringLiteral("上一次更改尚未完成");
    }
    return {};
}

void RecordStore::setKdfCost(quint64 opsLimit, std::size_t memLimit)
{
    StoreFormat::setKdfCost(opsLimit, memLimit);
}

StoreError RecordStore::inspect(const QByteArray& fileBytes, const QByteArray& password)
{
    PackedContents contents;
    const StoreError error = StoreFormat::decode(fileBytes, QByteArrayView(password), contents);
    contents.wipe();
    return error;
}
