/*
 * Names the program's two stores, and runs the signed-in user's personal store on top of
 * StoreFormat and RecordStore. Field names are kept as UTF-8 literals and turned into GBK only
 * once, on first use, through function-local statics. PersonalStore::prepare must run first: it
 * sets the path and the password, and then either derives the key of an existing file through
 * keyFor or writes a new, empty store. After that, load and save reuse the key under a StoreLock
 * and keep m_version, the file's leading bytes, so that a save can tell whether the file was
 * replaced since this object last read or wrote it.
 */
#include "store/StoreFiles.h"

#include "core/Gbk.h"

#include <QFile>
#include <QFileInfo>

#include <sodium.h>

namespace
{
    constexpr int kTextType = 10;
    // Length of the account directory's "账户" field, the same 20 as FieldDescription's default
    // maximum.
    constexpr int kAccountLength = 20;
    // The field "密码" keeps a crypto_pwhash_str verifier, which is shorter than this.
    constexpr int kVerifierLength = crypto_pwhash_STRBYTES;
    // The array's size is RecordFieldCount, so recordFieldName, recordFields and the columns in
    // load all follow this order. A list with more names than that constant does not compile.
    const char* const kRecordFieldNames[StoreFiles::RecordFieldCount]
        = { "账号类别", "账号", "密码", "绑定手机号", "绑定邮箱", "防沉迷身份证", "防沉迷姓名", "网址" };

    // The literals in this file are UTF-8, so they go through QString to reach the GBK bytes that
    // the files store.
    Text gbk(const char* utf8)
    {
        return Gbk::encode(QString::fromUtf8(utf8));
    }

    FieldDescription field(const Text& name, int maxLength)
    {
        return FieldDescription { name, kTextType, maxLength };
    }

    // Built on the first call: eight text fields of RecordFieldLength each, in kRecordFieldNames
    // order. Both the empty store written by prepare and every save write this list, so a store
    // written here carries these names in this order.
    const QVector<FieldDescription>& recordFields()
    {
        static const QVector<FieldDescription> fields = [] {
            QVector<FieldDescription> list;
            for (int i = 0; i < StoreFiles::RecordFieldCount; ++i) {
                list.append(field(StoreFiles::recordFieldName(i), StoreFiles::RecordFieldLength));
            }
            return list;
        }();
        return fields;
    }

    // Reads may go on without a lock where the folder refuses lock files: nothing can write there.
    StoreError lockForReading(StoreLock& lock)
    {
        const StoreError error = lock.acquire();
        // Any other error from acquire, including a held lock, is passed on and stops the read.
        return error == StoreError::WriteFailed ? StoreError::None : error;
    }
} // namespace

namespace StoreFiles
{
    Text recordFieldName(int index)
    {
        static const QList<Text> names = [] {
            QList<Text> list;
            for (const char* name : kRecordFieldNames) {
                list.append(gbk(name));
            }
            return list;
        }();
        // Callers in this file pass only indices below RecordFieldCount, and at() asserts on
        // anything else in debug builds.
        return names.at(index);
    }

    Text accountFieldName()
    {
        static const Text name = gbk("账户");
        return name;
    }

    Text verifierFieldName()
    {
        static const Text name = gbk("密码");
        return name;
    }

    QString accountDirectoryPath(const QString& runDir)
    {
        return runDir + QStringLiteral("/DL.edb");
    }

    QString personalStorePath(const QString& runDir, const Text& account)
    {
        // No separator goes between the account and the suffix: account "abc" in run directory
        // "/r" gives "/r/abcdata.edb".
        return runDir + QLatin1Char('/') + Gbk::decode(account) + QStringLiteral("data.edb");
    }

    bool ensureAccountDirectory(RecordStore& store, const QString& runDir, QVector<FieldDescription>& accountFieldList,
        const QByteArray& directoryPassword)
    {
        const QString path = accountDirectoryPath(runDir);
        // exists() follows links and reports false for a dangling one, so the isSymLink test also
        // counts such a link as present, and nothing is created through it.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
            return false;
        }
        // The caller's list is changed in place. A third entry added here is a default
        // FieldDescription with an empty name and type 0, and any later entries are kept as given.
        if (accountFieldList.size() < 3) {
            accountFieldList.resize(3);
        }
        accountFieldList[0] = field(accountFieldName(), kAccountLength);
        accountFieldList[1] = field(verifierFieldName(), kVerifierLength);
        store.createStore(path, accountFieldList, directoryPassword);
        return true;
    }

    bool openAccountDirectory(RecordStore& store, const QString& runDir, const QByteArray& directoryPassword)
    {
        // Uses the same path rule as ensureAccountDirectory, so the two agree on the file.
        return store.openStore(accountDirectoryPath(runDir), directoryPassword);
    }
} // namespace StoreFiles

StoreError PersonalStore::prepare(const QString& runDir, const Text& account, QByteArrayView password)
{
    // Drops the key and version of any earlier account first, so a failure below leaves
    // isPrepared() false instead of keeping the old key.
    clear();
    m_path = StoreFiles::personalStorePath(runDir, account);
    // The password is kept because keyFor derives again when a file's salt or cost changes, and
    // save derives when prepare produced no key.
    m_password = SecureBytes(password.data(), std::size_t(password.size()));
    // The lock is held until return, so no other copy can write between the read and the creation
    // of a new store.
    StoreLock lock(m_path);
    if (const StoreError error = lockForReading(lock); error != StoreError::None) {
        return error;
    }
    QByteArray file;
    const StoreError error = RecordStore::readFile(m_path, file);
    // Only a missing file goes on. A read error is returned as it is, and a file that was read
    // gets its key from keyFor, which also records its version, since clear left m_version empty.
    if (error != StoreError::Missing) {
        return error != StoreError::None ? error : keyFor(file);
    }
    // A new store comes into being with its password in one replace: no half-made store exists.
    StoreFormat::Key key;
    // Eight fields, zero records and no value-byte hint.
    StoreFormat::BodyWriter writer(recordFields(), 0, 0);
    if (!StoreFormat::makeKey(password, key) || !writer.seal(key, file)) {
        return StoreError::WriteFailed;
    }
    const StoreError written = RecordStore::writeFile(m_path, file);
    // NotSynced is treated like success for the state kept here: the key and version are adopted,
    // and the code still reaches the caller.
    if (written == StoreError::None || written == StoreError::NotSynced) {
        m_key = std::move(key);
        m_version = StoreFormat::versionOf(file);
    }
    return written;
}

void PersonalStore::clear()
{
    // m_path is kept, so path() still names the last store after clear.
    m_password = SecureBytes();
    m_key = StoreFormat::Key();
    m_version.clear();
}

StoreError PersonalStore::keyFor(QByteArrayView file)
{
    // A file sealed again under the kept key keeps its salt and cost, so repeated loads and saves
    // pass here with no derivation. Only a new salt or cost, or having no key yet, falls through
    // to keyOf with the kept password.
    if (StoreFormat::keyFits(file, m_key)) {
        return StoreError::None;
    }
    StoreFormat::Key key;
    const StoreError error
        = StoreFormat::keyOf(file, QByteArrayView(m_password.chars(), qsizetype(m_password.size())), key);
    if (error == StoreError::None) {
        m_key = std::move(key);
        // The version is set only when none is known, so a later key refresh does not move the
        // version that save compares against. load sets its own version on success.
        if (m_version.isEmpty()) {
            m_version = StoreFormat::versionOf(file);
        }
    }
    return error;
}

StoreError PersonalStore::load(
    const std::function<void(int count)>& begin, const std::function<void(const Values&)>& visit)
{
    StoreLock lock(m_path);
    if (const StoreError error = lockForReading(lock); error != StoreError::None) {
        return error;
    }
    QByteArray file;
    StoreError error = RecordStore::readFile(m_path, file);
    if (error == StoreError::None) {
        error = keyFor(file);
    }
    // Taken before open decrypts the body inside file, and adopted as m_version only if the whole
    // read succeeds.
    const QByteArray version = StoreFormat::versionOf(file);
    QByteArrayView body;
    if (error == StoreError::None) {
        error = StoreFormat::open(file, m_key, body);
    }
    StoreFormat::BodyReader reader;
    if (error == StoreError::None && !reader.begin(body)) {
        error = StoreError::Damaged;
    }
    // The book's fields by name, wherever the store keeps them.
    std::array<int, StoreFiles::RecordFieldCount> columns;
    // -1 marks a field this store lacks, and that field then reads as an empty value. If a name
    // appears twice, the later column wins.
    columns.fill(-1);
    for (int f = 0; error == StoreError::None && f < StoreFiles::RecordFieldCount; ++f) {
        for (qsizetype i = 0; i < reader.fields().size(); ++i) {
            if (StoreFormat::sameName(reader.fields().at(i).name, StoreFiles::recordFieldName(f))) {
                columns[std::size_t(f)] = int(i);
            }
        }
    }
    if (error == StoreError::None) {
        begin(int(reader.recordCount()));
    }
    // Sized to the store's own field count, which may differ in number and order from
    // RecordFieldCount.
    QVector<QByteArrayView> values(reader.fields().size());
    Values row;
    bool deleted = false;
    for (quint32 r = 0; error == StoreError::None && r < reader.recordCount(); ++r) {
        if (!reader.next(values.data(), deleted)) {
            error = StoreError::Damaged;
            break;
        }
        for (std::size_t f = 0; f < row.size(); ++f) {
            // A value ends at its first NUL byte: stored "ab\0\0" reaches visit as "ab", and a
            // value without a NUL is taken whole.
            const QByteArrayView value = columns[f] < 0 ? QByteArrayView() : values.at(columns[f]);
            const qsizetype zero = value.indexOf('\0');
            row[f] = zero < 0 ? value : value.first(zero);
        }
        // row views bytes inside file, which is zeroed below, so visit must copy anything it
        // keeps.
        visit(row);
    }
    if (error == StoreError::None && !reader.atEnd()) {
        error = StoreError::Damaged;
    }
    // file holds the decrypted body in place. Every path that reads the file reaches this line, so
    // the clear bytes are zeroed on failure as well.
    sodium_memzero(file.data(), std::size_t(file.size()));
    if (error == StoreError::None) {
        m_version = version;
    }
    return error;
}

StoreError PersonalStore::save(
    int count, qsizetype valueBytes, const std::function<void(int index, Values& values)>& valuesOf, bool overwrite)
{
    StoreLock lock(m_path);
    // Unlike reads, a save needs the lock: a WriteFailed from acquire is returned, not ignored.
    if (const StoreError error = lock.acquire(); error != StoreError::None) {
        return error;
    }
    if (!m_key.isValid()) {
        // The store could not be made or opened at sign-in: its key comes from the file, or a new salt.
        QByteArray file;
        const StoreError error = RecordStore::readFile(m_path, file);
        // A missing file gets a fresh salt and key from the kept password, so the save creates the
        // store. An empty password fails as WriteFailed. A file that was read gets its key from
        // keyFor, and any other read error is returned.
        const StoreError keyError = error == StoreError::Missing
            ? (StoreFormat::makeKey(QByteArrayView(m_password.chars(), qsizetype(m_password.size())), m_key)
                    ? StoreError::None
                    : StoreError::WriteFailed)
            : error != StoreError::None ? error
                                        : keyFor(file);
        if (keyError != StoreError::None) {
            return keyError;
        }
    }
    // Only the header is needed to see whether another copy wrote since.
    QFile current(m_path);
    // A symbolic link at the path is refused before anything is read or written through it.
    if (QFileInfo(m_path).isSymLink()) {
        return StoreError::SymbolicLink;
    }
    // If the file cannot be opened, for example because it is missing, the version check is
    // skipped, so saving a new store is not refused as Changed.
    if (current.open(QIODevice::ReadOnly)) {
        const QByteArray head = current.read(StoreFormat::kHeaderSize);
        // Comparing the header is enough because every seal draws a fresh random nonce inside it,
        // so two writes of the same records still differ. With overwrite set, whatever another
        // writer stored is replaced.
        if (!overwrite && StoreFormat::versionOf(head) != m_version) {
            return StoreError::Changed;
        }
    }
    StoreFormat::BodyWriter writer(recordFields(), quint32(count), valueBytes);
    Values values;
    for (int i = 0; i < count; ++i) {
        // Reset for each record, so a field that valuesOf leaves unset is written empty instead of
        // carrying the previous record's value.
        values.fill(QByteArrayView());
        valuesOf(i, values);
        for (const QByteArrayView v : values) {
            // A value that is too long stops the save before anything is sealed or written. The
            // writer's destructor then wipes the clear rows appended so far.
            if (v.size() > StoreFiles::RecordFieldLength) {
                return StoreError::InvalidFields;
            }
        }
        writer.appendRecord(values.data());
    }
    QByteArray file;
    // seal fails with no valid key or past kMaxFileSize, and both cases are reported as TooLarge.
    if (!writer.seal(m_key, file)) {
        return StoreError::TooLarge;
    }
    const StoreError error = RecordStore::writeFile(m_path, file);
    // The new nonce becomes the version, so the next save from here passes its own Changed check.
    if (error == StoreError::None || error == StoreError::NotSynced) {
        m_version = StoreFormat::versionOf(file);
    }
    return error;
}
