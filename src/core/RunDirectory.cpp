// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/RunDirectory.h"

#include "core/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace
{
    QString& storedPath()
    {
        // Empty until set() runs; path() treats empty as not yet set.
        static QString path;
        return path;
    }

    RunDirectory::Mode& storedMode()
    {
        static RunDirectory::Mode mode = RunDirectory::Mode::Portable;
        return mode;
    }

    constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
} // namespace

QString RunDirectory::path()
{
    // Before set(), the executable's folder is used, in line with the default Portable mode.
    if (storedPath().isEmpty()) {
        return QCoreApplication::applicationDirPath();
    }
    return storedPath();
}

void RunDirectory::set(const QString& path, Mode mode)
{
    // Stored absolute and cleaned, so a relative path is fixed against the working folder of this
    // moment and later changes of it do not move it.
    storedPath() = QDir::cleanPath(QDir(path).absolutePath());
    storedMode() = mode;
}

bool RunDirectory::isPortable()
{
    return storedMode() == Mode::Portable;
}

QString RunDirectory::file(const QString& name)
{
    return path() + QLatin1Char('/') + name;
}

QStringList RunDirectory::markerPaths(const QString& executableFolder)
{
    const QString name = QLatin1String(kInstalledMarker);
    // Second marker: an executable in "<prefix>/bin" gives "<prefix>/bin/../share/...", which
    // cleanPath turns into "<prefix>/share/...".
    return { executableFolder + QLatin1Char('/') + name,
        QDir::cleanPath(executableFolder + QStringLiteral("/../share/tavrinel/") + name) };
}

QString RunDirectory::choose(const QString& executableFolder, const QString& userDataFolder)
{
    const QStringList markers = markerPaths(executableFolder);
    // Any one marker present means installed; whether either folder can be written plays no part.
    const bool installed = std::any_of(
        markers.cbegin(), markers.cend(), [](const QString& marker) { return QFileInfo::exists(marker); });
    return installed ? userDataFolder : executableFolder;
}

bool RunDirectory::makeOwnerOnlyFolder(const QString& folder)
{
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(clean).isDir()) {
        return Platform::makeFolderOwnerOnly(clean); // a folder made 0755 by hand or by an older copy too
    }
    // The parents are ordinary folders such as ~/.local/share; only the last one holds the stores.
    const QFileInfo info(clean);
    // The parents are made with default permissions; only the last folder gets ownerOnly.
    if (!QDir().mkpath(info.absolutePath())) {
        return false;
    }
    // The owner-only permissions are given in the mkdir call itself rather than by a later change.
    return QDir().mkdir(clean, ownerOnly);
}

void RunDirectory::setUpForThisProgram()
{
    const QString executableFolder = QCoreApplication::applicationDirPath();
    const QString dataFolder = Platform::userDataFolder();
    // With no user data folder known, the program runs portable without looking for a marker.
    if (dataFolder.isEmpty()) {
        set(executableFolder);
        return;
    }
    // When the executable's folder is chosen, nothing is created, because that folder already
    // exists.
    const QString chosen = choose(executableFolder, dataFolder);
    if (chosen != executableFolder) {
        // A failure shows later as the notice that the account directory cannot be created.
        makeOwnerOnlyFolder(chosen);
    }
    set(chosen, chosen == executableFolder ? Mode::Portable : Mode::Installed);
}
