/*
 * Hardening and durable file replacement, built on Unix system calls where Q_OS_UNIX is defined
 * and on Qt alone elsewhere, where a file sync is only Qt's flush and a folder sync reports
 * success without touching the disk. AtomicFile::commit calls syncFile, replaceFile and syncFolder
 * in that order.
 */
#include "core/Platform.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

void Platform::hardenProcess()
{
#ifdef Q_OS_LINUX
    const rlimit noCore { 0, 0 };
    setrlimit(RLIMIT_CORE, &noCore);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

bool Platform::syncFile(QFile& file)
{
#ifdef Q_OS_UNIX
    return file.flush() && ::fsync(file.handle()) == 0;
#else
    return file.flush();
#endif
}

bool Platform::replaceFile(const QString& from, const QString& to)
{
#ifdef Q_OS_UNIX
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#else
    // QFile::rename fails when the target exists, so it is removed first; the comma drops remove's
    // result and returns rename's.
    return QFile::remove(to), QFile::rename(from, to); // not atomic: a Windows port needs MoveFileEx here
#endif
}

bool Platform::syncFolder(const QString& folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#else
    Q_UNUSED(folder);
    return true;
#endif
}
