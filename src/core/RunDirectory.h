// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <functional>

// The folder that holds the program's files: the executable's folder when it can be written (portable mode),
// else the user's data folder (installed mode); a temporary folder in tests. A per-user installation on Windows
// lies in a folder the user can write; its installer leaves the marker file there, so it is installed mode too.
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

    // The installer's file beside an installed program.
    static constexpr const char* kInstalledMarker = "tavrinel-installed.txt";

    using WritableCheck = std::function<bool(const QString& folder)>;
    // Portable mode whenever the executable's folder is writable and holds no installer's marker; the user's data
    // folder otherwise.
    static QString choose(const QString& executableFolder, const QString& userDataFolder,
        const WritableCheck& canWrite = canCreateFileIn);
    // Tries to create (and removes) a file there: permission bits alone do not tell, root ignores them.
    static bool canCreateFileIn(const QString& folder);
    // Creates the folder and its missing parents; the folder itself readable by its owner only, an existing
    // one made so when it belongs to the user.
    static bool makeOwnerOnlyFolder(const QString& folder);
    // Start-up: picks the run directory for this executable and, in installed mode, creates the data folder.
    static void setUpForThisProgram();
};
