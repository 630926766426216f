// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#ifdef _WIN32
// Windows (and Wine, which enforces no ACL) offers no read-only mount or small file system to a test: the faults
// cannot be made there, and the tests that need them skip.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString&) { }
    bool ok() const { return false; }
};
class SmallDisk
{
public:
    explicit SmallDisk(const QString&) { }
    bool ok() const { return false; }
};
#else
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// Faults of the disk for the tests of failed writes; ok() tells whether the fault could be made here.
// Makes a folder refuse writes: a read-only bind mount over it as root, its mode otherwise.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString& dir)
        : m_dir(QFile::encodeName(dir))
    {
        if (::geteuid() != 0) {
            m_ok = ::chmod(m_dir.constData(), 0555) == 0;
            return;
        }
        m_mounted = ::mount(m_dir.constData(), m_dir.constData(), nullptr, MS_BIND, nullptr) == 0;
        m_ok
            = m_mounted && ::mount(nullptr, m_dir.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyFolder()
    {
        if (m_mounted) {
            ::umount(m_dir.constData());
        } else {
            ::chmod(m_dir.constData(), 0700);
        }
    }
    bool ok() const { return m_ok; }

private:
    QByteArray m_dir;
    bool m_mounted = false;
    bool m_ok = false;
};

// A small file system of its own, to run out of space.
class SmallDisk
{
public:
    explicit SmallDisk(const QString& dir)
        : m_dir(QFile::encodeName(dir))
    {
        m_ok = ::mount("tmpfs", m_dir.constData(), "tmpfs", 0, "size=256k,mode=0700") == 0;
    }
    ~SmallDisk()
    {
        if (m_ok) {
            ::umount(m_dir.constData());
        }
    }
    bool ok() const { return m_ok; }

private:
    QByteArray m_dir;
    bool m_ok = false;
};
#endif
