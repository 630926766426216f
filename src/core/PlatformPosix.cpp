#include "core/Platform.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QStandardPaths>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

void Platform::hardenProcess()
{
#ifdef __linux__
    const rlimit noCore { 0, 0 };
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
