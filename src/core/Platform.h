// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class QFile;
class QMimeData;

// The system calls Qt does not offer, one file per system: PlatformPosix.cpp (Linux) and PlatformWindows.cpp,
// chosen by CMake. Nothing outside these files asks which system it runs on.
namespace Platform
{
    // No core file or crash dump with a key in it, and no reading of this process's memory by other processes of
    // the user where the system lets a program say so.
    void hardenProcess();
    // Flushes an open file's data to the disk.
    bool syncFile(QFile& file);
    // Renames `from` over `to` in one step: `to` is the old file or the new one at any moment. Every handle to
    // either file must be closed first (Windows refuses to replace an open file).
    bool replaceFile(const QString& from, const QString& to);
    // Makes a rename in the folder last through a power cut.
    bool syncFolder(const QString& folder);
    // A path that leads elsewhere and is never written through: a symbolic link on Linux, any reparse point
    // (symbolic link, junction, mount point) on Windows.
    bool isLink(const QString& path);
    // The installed program's data folder: ~/.local/share/tavrinel, %APPDATA%\Tavrinel on Windows.
    QString userDataFolder();
    // Marks clipboard content as secret in the forms the system's clipboard managers and history know.
    void markClipboardSecret(QMimeData& data);

    enum class OpenResult { Opened, Missing, SymbolicLink, NotRegular, Refused };
    // Opens an existing file for reading, only when it is a regular file: never through a link, and never
    // blocking on a FIFO or device planted under its name. Unbuffered: the files read this way hold secrets,
    // and Qt's read buffer would free a copy of them unwiped.
    OpenResult openRegularFile(const QString& path, QFile& file);
    // A second name for the file (a hard link); false where the file system has none.
    bool linkFile(const QString& from, const QString& to);
    // Makes the folder readable by its owner only, when it belongs to the user running the program.
    bool makeFolderOwnerOnly(const QString& folder);

    enum class LockResult { Locked, Busy, NotRegular, Refused };
    // An exclusive lock on the file at `path`, created owner-only when missing and holding the owner's
    // process id. The system releases it when its owner ends, however it ends: no lock is ever stale.
    LockResult lockFile(const QString& path, qintptr& handle);
    // Removes the lock file and releases the lock.
    void unlockFile(const QString& path, qintptr handle);
} // namespace Platform
