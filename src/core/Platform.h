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
} // namespace Platform
