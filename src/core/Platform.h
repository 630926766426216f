#pragma once

#include <QString>

class QFile;

// The system calls Qt does not offer. A port to another system changes this file alone.
namespace Platform
{
    // No core file, and no ptrace or /proc/<pid>/mem access from other processes of the user.
    void hardenProcess();
    // Flushes an open file's data to the disk.
    bool syncFile(QFile& file);
    // Renames `from` over `to` in one step: `to` is the old file or the new one at any moment.
    bool replaceFile(const QString& from, const QString& to);
    // Makes a rename in the folder last through a power cut.
    bool syncFolder(const QString& folder);
} // namespace Platform
