#include "files/AtomicFile.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
    // Written bytes handed to the disk at a time while the rest is still being produced.
    constexpr qint64 kWritebackBytes = qint64(1) << 20;

    bool syncDirectory(const QString& filePath)
    {
#ifdef Q_OS_UNIX
        const QByteArray dir = QFile::encodeName(QFileInfo(filePath).absolutePath());
        const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        const bool ok = ::fsync(fd) == 0;
        ::close(fd);
        return ok;
#else
        Q_UNUSED(filePath);
        return true;
#endif
    }

    // The file at the path, held open when it is large enough for its release to take time.
    ReplacedFile holdLarge(const QString& path)
    {
#ifdef Q_OS_UNIX
        constexpr off_t kLarge = off_t(1) << 20;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kLarge) {
            return ReplacedFile(fd);
        }
        if (fd >= 0) {
            ::close(fd);
        }
#else
        Q_UNUSED(path);
#endif
        return ReplacedFile();
    }
} // namespace

AtomicFile::AtomicFile(const QString& path)
    : m_file(path)
{
}

bool AtomicFile::open(bool ownerOnly)
{
    m_ok = m_file.open(QIODevice::WriteOnly)
        && (!ownerOnly || m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    return m_ok;
}

bool AtomicFile::write(const char* data, qsizetype size)
{
    m_ok = m_ok && m_file.write(data, size) == size;
    m_written += size;
#if defined(Q_OS_LINUX)
    if (m_ok && m_written - m_handedToDisk >= kWritebackBytes && m_file.flush()) {
        ::sync_file_range(m_file.handle(), m_handedToDisk, m_written - m_handedToDisk, SYNC_FILE_RANGE_WRITE);
        m_handedToDisk = m_written;
    }
#endif
    return m_ok;
}

bool AtomicFile::commit(ReplacedFile* replaced)
{
    m_ok = m_ok && m_file.flush();
#ifdef Q_OS_UNIX
    // QSaveFile syncs too, but does not say when that fails.
    m_ok = m_ok && ::fsync(m_file.handle()) == 0;
#endif
    if (!m_ok) {
        m_file.cancelWriting(); // the destructor removes the temporary file
        return false;
    }
    ReplacedFile old = replaced ? holdLarge(m_file.fileName()) : ReplacedFile();
    if (!m_file.commit() || !syncDirectory(m_file.fileName())) {
        return false;
    }
    if (replaced) {
        *replaced = std::move(old);
    }
    return true;
}

QString AtomicFile::errorString() const
{
    return m_file.errorString();
}
