// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/StoreFile.h"

#include "core/AtomicFile.h"
#include "core/FileLock.h"
#include "core/Platform.h"
#include "core/RegularFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sodium.h>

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

    // Where a change of password writes a file before it replaces it.
    QString sideFile(const QString& target)
    {
        return target + QStringLiteral(".next");
    }

    void wipe(QByteArray& bytes)
    {
        sodium_memzero(bytes.data(), std::size_t(bytes.size()));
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
    // Sealed under another password, or a change left unfinished: this key may no longer sign in. The
    // derivation runs only when the store's salt is not this key's, once after another copy changed it.
    // A store this copy knows (an unreadable one it was told to replace by an earlier version) is no news.
    if (QFileInfo::exists(sideFile(m_path))
        || (error == StoreError::None && m_version != StoreFormat::versionOf(head)
            && StoreFormat::passwordFitsHeader(head, passwordView(), m_key) == StoreError::WrongPassword)) {
        return StoreError::PasswordChanged;
    }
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

QStringList StoreFile::changedFiles() const
{
    QStringList files;
    for (int n = 0; n <= kKeptVersions; ++n) {
        files.append(versionPath(n));
    }
    files.append(m_path + QStringLiteral(".keep")); // left by a save a kill interrupted
    return files;
}

// Reads and opens `target` with the old password and seals its body under `key` into its side file. A
// missing file, or a kept version that the old password does not open, needs nothing.
StoreError StoreFile::resealInto(const QString& target, const StoreFormat::Key& key, bool isStore)
{
    QByteArray file;
    const RegularFile::Result read = RegularFile::read(target, file, StoreFormat::kMaxFileSize);
    if (read == RegularFile::Result::Missing) {
        return StoreError::None;
    }
    if (read != RegularFile::Result::Read) {
        return kReadErrors[int(read)];
    }
    StoreFormat::Key derived; // a version under another salt than the store's
    const bool fits = StoreFormat::keyFits(file, m_key);
    StoreError error = fits ? StoreError::None : StoreFormat::keyOf(file, passwordView(), derived);
    QByteArrayView body;
    if (error == StoreError::None) {
        error = StoreFormat::open(file, fits ? m_key : derived, m_owner, body);
    }
    if (error != StoreError::None) {
        wipe(file);
        return isStore ? error : StoreError::None;
    }
    StoreFormat::BodyWriter writer(body);
    wipe(file);
    QByteArray sealed;
    if (!writer.seal(key, m_owner, sealed)) {
        return StoreError::TooLarge;
    }
    AtomicFile out(sideFile(target));
    if (!out.open() || !out.write(sealed) || !out.commit()) {
        return out.error() == AtomicFile::Error::SymbolicLink ? StoreError::SymbolicLink : StoreError::WriteFailed;
    }
    return StoreError::None;
}

StoreError StoreFile::changePassword(SecureBytes password, const std::function<StoreError()>& commit)
{
    // Both keys before the lock: the new one, and the old one from the store as it is now.
    StoreFormat::Key key;
    if (!StoreFormat::makeKey(QByteArrayView(password.chars(), qsizetype(password.size())), key, m_algorithm)) {
        return StoreError::WriteFailed;
    }
    QByteArray current;
    QByteArrayView body;
    load(current, body, 0, false);
    wipe(current);
    FileLock lock(m_path);
    if (const StoreError error = lockError(lock.lock(kLockWaitMs)); error != StoreError::None) {
        return error;
    }
    const QStringList files = changedFiles();
    StoreError error = StoreError::None;
    for (int i = 0; error == StoreError::None && i < files.size(); ++i) {
        error = resealInto(files.at(i), key, i == 0);
    }
    error = error == StoreError::None ? commit() : error;
    if (error != StoreError::None && error != StoreError::NotSynced) {
        for (const QString& file : files) {
            QFile::remove(sideFile(file));
        }
        return error;
    }
    // The new password signs in from here; a kill leaves the renames to the next sign-in or save.
    bool installed = true;
    for (const QString& file : files) {
        if (QFileInfo::exists(sideFile(file))) {
            installed = Platform::replaceFile(sideFile(file), file) && installed;
        }
    }
    installed = Platform::syncFolder(QFileInfo(m_path).absolutePath()) && installed;
    QByteArray head;
    const StoreError headError = read(head, 0, StoreFormat::kMaxHeaderSize);
    m_version.reset();
    if (headError == StoreError::None || headError == StoreError::Missing) {
        m_version = StoreFormat::versionOf(head);
    }
    m_password = std::move(password);
    m_key = std::move(key);
    return installed && error == StoreError::None ? StoreError::None : StoreError::NotSynced;
}

void StoreFile::finishChange()
{
    const QStringList files = changedFiles();
    if (std::none_of(files.begin(), files.end(), [](const QString& f) { return QFileInfo::exists(sideFile(f)); })) {
        return;
    }
    FileLock lock(m_path);
    if (lock.lock(kLockWaitMs) == FileLock::Result::Busy) {
        return; // left to the next sign-in; a save meanwhile is refused as PasswordChanged
    }
    StoreFormat::Key key; // a change seals all its side files under one salt: one derivation, if any
    for (const QString& target : files) {
        QByteArray side;
        if (RegularFile::read(sideFile(target), side, StoreFormat::kMaxFileSize) != RegularFile::Result::Read) {
            continue;
        }
        StoreError error
            = StoreFormat::keyFits(side, key) ? StoreError::None : StoreFormat::keyOf(side, passwordView(), key);
        QByteArrayView body;
        if (error == StoreError::None) {
            error = StoreFormat::open(side, key, m_owner, body);
        }
        wipe(side);
        if (error == StoreError::WrongPassword) {
            key = StoreFormat::Key();
            QFile::remove(sideFile(target)); // a change that never reached the verifier
            continue;
        }
        if (error != StoreError::None) {
            continue;
        }
        // The verifier holds this password: the change took effect, and its file replaces the one still
        // under the old password. A file under the new salt was written by a session since: it stays.
        QByteArray file;
        const RegularFile::Result current = RegularFile::read(target, file, StoreFormat::kMaxFileSize);
        if (current == RegularFile::Result::Read && StoreFormat::keyFits(file, key)) {
            QFile::remove(sideFile(target));
        } else if (current == RegularFile::Result::Read || current == RegularFile::Result::Missing) {
            Platform::replaceFile(sideFile(target), target);
        }
        wipe(file);
    }
    Platform::syncFolder(QFileInfo(m_path).absolutePath());
}

StoreError StoreFile::usePassword(SecureBytes password)
{
    m_password = std::move(password);
    m_key = StoreFormat::Key();
    m_version.reset();
    finishChange();
    QByteArray file;
    QByteArrayView body;
    const StoreError error = load(file, body, 0, false);
    wipe(file);
    return error;
}
