// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/FileLock.h"

#include "core/Platform.h"

#include <QDeadlineTimer>
#include <QThread>

FileLock::FileLock(const QString& path)
    : m_path(path + QStringLiteral(".lock"))
{
}

FileLock::~FileLock()
{
    unlock();
}

FileLock::Result FileLock::lock(int waitMs)
{
    // A waitMs of zero gives a single try; a negative one makes the deadline never expire.
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        switch (Platform::lockFile(m_path, m_handle)) {
        case Platform::LockResult::Locked:
            return Result::Locked;
        case Platform::LockResult::NotRegular:
            return Result::NotRegular;
        case Platform::LockResult::Refused:
            return Result::Refused;
        case Platform::LockResult::Busy:
            // Only Busy is retried, every 20 ms: a waitMs of 100 allows about six tries before
            // Busy is returned.
            if (deadline.hasExpired()) {
                return Result::Busy;
            }
            QThread::msleep(20); // a live copy holds it for one read or write: milliseconds
        }
    }
}

void FileLock::unlock()
{
    // A handle of -1 means no lock is held, so unlocking twice, or the destructor after an unlock,
    // does nothing.
    if (m_handle >= 0) {
        Platform::unlockFile(m_path, m_handle);
        m_handle = -1;
    }
}
