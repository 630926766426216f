// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/StoreFile.h"

#include "core/AtomicFile.h"
#include "core/FileLock.h"
#include "core/Platform.h"
#include "core/RegularFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace
{
    // What the core's results mean for a store, in the order of their enums.
    constexpr StoreError kLockErrors[]
        = { StoreError::None, StoreError::Busy, StoreError::NotRegularFile, StoreError::WriteFailed };
    constexpr StoreError kReadErrors[] = { StoreError::None, StoreError::Missing, StoreError::SymbolicLink,
        StoreError::NotRegularFile, StoreError::Unreadable, StoreError::TooLarge };
    static_assert(int(FileLock::Result::Refused) == 3 && int(RegularFile::Result::TooLarge) == 5);

    StoreError lockError(FileLock::Result result)
    {
        return kLockErrors[int(result)];
    }
} // namespace

StoreFile::StoreFile(const QString& path, const Text& owner, SecureBytes password, quint32 algorithm)
    : m_path(path)
    , m_owner(owner)
    , m_password(std::move(password))
    , m_algorithm(algorithm)
{
}

QString StoreFile::versionPath(int version) const
{
    return version == 0 ? m_path : m_path + QLatin1Char('.') + QString::number(version);
}

void StoreFile::forget()
{
    m_password = SecureBytes();
    m_key = StoreFormat::Key();
    m_version.reset();
}

StoreError StoreFile::read(QByteArray& bytes, int version, qint64 limit) const
{
    return kReadErrors[int(RegularFile::read(versionPath(version), bytes, StoreFormat::kMaxFileSize, limit))];
}

StoreError StoreFile::load(QByteArray& file, QByteArrayView& body, int version, bool adopt)
{
    FileLock lock(m_path);
    StoreError error = lockError(lock.lock(kLockWaitMs));
    // A folder that takes no lock file is read all the same: nothing can write there either.
    error = error == StoreError::None || error == StoreError::WriteFailed ? read(file, version) : error;
    QByteArray current;
    const StoreError currentError = version > 0 ? read(current, 0, StoreFormat::kMaxHeaderSize) : error;
    lock.unlock();
    current = StoreFormat::versionOf(version > 0 ? current : file);
    if (error == StoreError::None && !StoreFormat::keyFits(file, m_key)) {
        m_key = StoreFormat::Key();
        error = StoreFormat::keyOf(file, QByteArrayView(m_password.chars(), qsizetype(m_password.size())), m_key);
    }
    if (error == StoreError::None) {
        error = StoreFormat::open(file, m_key, m_owner, body);
    }
    if (error == StoreError::None && adopt
        && (currentError == StoreError::None || currentError == StoreError::Missing)) {
        m_version = currentError == StoreError::Missing ? QByteArray() : current;
    }
    return error;
}

StoreError StoreFile::save(StoreFormat::BodyWriter& body, bool overwrite)
{
    // A key of the store's own kind, made before the lock is taken; a key of an older kind is replaced.
    const QByteArrayView password(m_password.chars(), qsizetype(m_password.size()));
    if ((!m_key.isValid() || m_key.header.algorithm != m_algorithm)
        && !StoreFormat::makeKey(password, m_key, m_algorithm)) {
        return StoreError::WriteFailed;
    }
    QByteArray file;
    if (!body.seal(m_key, m_owner, file)) {
        return StoreError::TooLarge;
    }
    FileLock lock(m_path);
    if (const StoreError error = lockError(lock.lock(kLockWaitMs)); error != StoreError::None) {
        return error;
    }
    QByteArray head;
    StoreError error = read(head, 0, StoreFormat::kMaxHeaderSize);
    if (error == StoreError::None && !overwrite && m_version != head) {
        return StoreError::Changed;
    }
    if (error == StoreError::None || error == StoreError::Missing) {
        AtomicFile out(m_path, kKeptVersions);
        const bool written = out.open() && out.write(file) && out.commit();
        error = written                                         ? StoreError::None
            : out.error() == AtomicFile::Error::FolderNotSynced ? StoreError::NotSynced
            : out.error() == AtomicFile::Error::SymbolicLink    ? StoreError::SymbolicLink
                                                                : StoreError::WriteFailed;
    }
    if (error == StoreError::None || error == StoreError::NotSynced) {
        m_version = StoreFormat::versionOf(file);
    }
    return error;
}

StoreError StoreFile::setAside(QString* asideName)
{
    FileLock lock(m_path);
    if (const StoreError error = lockError(lock.lock(kLockWaitMs)); error != StoreError::None) {
        return error;
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n) {
        aside = m_path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    }
    *asideName = QFileInfo(aside).fileName();
    if (!Platform::replaceFile(m_path, aside)) {
        return StoreError::WriteFailed;
    }
    Platform::syncFolder(QFileInfo(m_path).absolutePath());
    m_version = QByteArray(); // known to be missing: the next save makes the store afresh
    return StoreError::None;
}
