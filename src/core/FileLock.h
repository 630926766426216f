// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// Our lock on a file: "<file>.lock" beside it, held exclusively by one running copy and naming its
// process. The system releases it when the owner ends, however it ends, so no lock is ever stale; a
// FIFO, device or folder under the lock's name is refused at once, never read.
class FileLock
{
public:
    enum class Result { Locked, Busy, NotRegular, Refused };

    explicit FileLock(const QString& path);
    ~FileLock(); // releases the lock
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Waits up to `waitMs` for a live copy's lock; Refused where the folder takes no lock file.
    Result lock(int waitMs);
    void unlock();

private:
    QString m_path;
    qintptr m_handle = -1;
};
