// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

// The folder that holds the program's files: the executable's folder (portable mode), or the user's data
// folder when a package installed the program (installed mode); a temporary folder in tests. Only the
// installer's marker tells the two apart, never whether the folder can be written: root can write /usr/bin.
class RunDirectory
{
public:
    static QString path();
    // Portable: the program keeps its files beside itself. Installed: in the user's data folder.
    enum class Mode { Portable, Installed };
    static void set(const QString& path, Mode mode = Mode::Portable);
    static bool isPortable();
    // The run directory joined with a file name.
    static QString file(const QString& name);

    // The installer's file: beside the program on Windows, in "<prefix>/share/tavrinel/" beside
    // "<prefix>/bin/" for the Debian package.
    static constexpr const char* kInstalledMarker = "tavrinel-installed.txt";
    static QStringList markerPaths(const QString& executableFolder);
    // The user's data folder when a marker is there, the executable's folder otherwise.
    static QString choose(const QString& executableFolder, const QString& userDataFolder);
    // Creates the folder and its missing parents; the folder itself readable by its owner only, an existing
    // one made so when it belongs to the user.
    static bool makeOwnerOnlyFolder(const QString& folder);
    // Start-up: picks the run directory for this executable and, in installed mode, creates the data folder.
    static void setUpForThisProgram();
};
