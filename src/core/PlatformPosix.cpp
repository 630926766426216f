// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Platform.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QStandardPaths>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

void Platform::hardenProcess()
{
#ifdef __linux__
    const rlimit noCore { 0, 0 };
    // A core limit of zero means a crash writes no core file; non-dumpable also stops other
    // processes of the same user from attaching to or reading this one.
    setrlimit(RLIMIT_CORE, &noCore);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

bool Platform::syncFile(QFile& file)
{
    return file.flush() && ::fsync(file.handle()) == 0;
}

bool Platform::replaceFile(const QString& from, const QString& to)
{
    // rename(2) replaces an existing target in one step only within one file system, which is why
    // temporaries sit beside their target.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool Platform::syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool Platform::isLink(const QString& path)
{
    // isSymLink looks at the name itself, so a link is reported whether or not its target exists.
    return QFileInfo(path).isSymLink();
}

QString Platform::userDataFolder()
{
    const QString share = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return share.isEmpty() ? QString() : share + QStringLiteral("/tavrinel");
}

void Platform::markClipboardSecret(QMimeData& data)
{
    // KDE's Klipper and other Linux clipboard managers skip content with this hint.
    data.setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
}

namespace
{
    // What lies under the name itself, a link not followed: -1 when nothing does.
    int kindOf(const QByteArray& path)
    {
        struct stat st;
        return ::lstat(path.constData(), &st) == 0 ? int(st.st_mode & S_IFMT) : -1;
    }
} // namespace

Platform::OpenResult Platform::openRegularFile(const QString& path, QFile& file)
{
    const QByteArray name = QFile::encodeName(path);
    const int kind = kindOf(name);
    if (kind < 0) {
        // lstat's errno: an absent name, or a path part that is no folder, counts as Missing; any
        // other failure, such as a folder without search permission, as Refused.
        return errno == ENOENT || errno == ENOTDIR ? OpenResult::Missing : OpenResult::Refused;
    }
    if (kind == S_IFLNK) {
        return OpenResult::SymbolicLink;
    }
    if (kind != S_IFREG) {
        return OpenResult::NotRegular;
    }
    // O_NONBLOCK: a FIFO swapped in after the check above still cannot hold the open.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    // fstat on the open descriptor checks what was actually opened; the name may have been swapped
    // since the lstat.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) {
            ::close(fd);
        }
        return fd < 0 ? OpenResult::Refused : OpenResult::NotRegular;
    }
    // AutoCloseHandle hands fd to the QFile; only when that open fails is it closed here.
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return OpenResult::Refused;
    }
    return OpenResult::Opened;
}

bool Platform::linkFile(const QString& from, const QString& to)
{
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool Platform::makeFolderOwnerOnly(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    // A folder owned by another user is left as it is and still counts as success; one of our own
    // with mode 0755 becomes 0700, while 0700 needs no call.
    const bool ok = fd >= 0 && ::fstat(fd, &st) == 0
        && (st.st_uid != ::geteuid() || (st.st_mode & 0777) == 0700 || ::fchmod(fd, 0700) == 0);
    if (fd >= 0) {
        ::close(fd);
    }
    return ok;
}

Platform::LockResult Platform::lockFile(const QString& path, qintptr& handle)
{
    const QByteArray name = QFile::encodeName(path);
    const int kind = kindOf(name);
    // A missing lock file (-1) is created below; only something else already under the name is
    // refused.
    if (kind >= 0 && kind != S_IFREG) {
        return LockResult::NotRegular;
    }
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        // O_NOFOLLOW on a link gives ELOOP: a link planted as the lock file counts as NotRegular.
        return errno == ELOOP ? LockResult::NotRegular : LockResult::Refused;
    }
    struct stat held;
    struct stat named;
    // Busy also covers a lock won on a removed name: B opened the old file, A unlinked it and
    // closed, B's flock succeeds but lstat finds no file or another inode, so B returns Busy and
    // FileLock retries.
    LockResult result = LockResult::Busy;
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
        result = LockResult::NotRegular;
    } else if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // The owner before us may have removed the file after we opened it: then the lock is on a lost name.
        if (::lstat(name.constData(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
            // The owner's id is for people looking at the folder: a full disk that refuses it refuses no lock.
            const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
            if (::ftruncate(fd, 0) == 0 && ::write(fd, pid.constData(), size_t(pid.size())) < 0) {
                ::ftruncate(fd, 0);
            }
            // The descriptor stays open as the handle: closing it would release the lock.
            handle = fd;
            return LockResult::Locked;
        }
    }
    ::close(fd);
    return result;
}

void Platform::unlockFile(const QString& path, qintptr handle)
{
    ::unlink(QFile::encodeName(path).constData());
    ::close(int(handle));
}
