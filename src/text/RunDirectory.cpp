/*
 * Keeps one process-wide run folder, falling back to the executable's folder until set stores one.
 */
#include "text/RunDirectory.h"

#include <QCoreApplication>
#include <QDir>

namespace
{
    QString& storedPath()
    {
        static QString path;
        return path;
    }
} // namespace

QString RunDirectory::path()
{
    if (storedPath().isEmpty()) {
        return QCoreApplication::applicationDirPath();
    }
    return storedPath();
}

void RunDirectory::set(const QString& path)
{
    // A relative path is resolved against the current directory here, once.
    storedPath() = QDir::cleanPath(QDir(path).absolutePath());
}

QString RunDirectory::file(const QString& name)
{
    return path() + QLatin1Char('/') + name;
}
