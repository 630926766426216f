// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// What the file tests ask of the system, on Linux and on Windows alike.
#ifdef _WIN32
#include <windows.h>
extern Q_CORE_EXPORT int qt_ntfs_permission_lookup;
#else
#include <sys/stat.h>
#endif

// A symbolic link at `link` to `target`; false where the system refuses one (Windows without the right to make
// links), and the test skips.
inline bool makeSymbolicLink(const QString& target, const QString& link)
{
#ifdef _WIN32
    const QString from = QDir::toNativeSeparators(link);
    const QString to = QDir::toNativeSeparators(target);
    const auto* name = reinterpret_cast<const wchar_t*>(from.utf16());
    if (!CreateSymbolicLinkW(
            name, reinterpret_cast<const wchar_t*>(to.utf16()), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        return false;
    }
    // Wine 8 makes a Unix link that it then shows as a plain file, no reparse point: no link to test with.
    const DWORD attributes = GetFileAttributesW(name);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        QFile::remove(link);
        return false;
    }
    return true;
#else
    return QFile::link(target, link);
#endif
}

// Who may do what, as POSIX mode bits (0600 = the owner reads and writes, nobody else anything). On Windows the
// bits are derived from the file's ACL, so an owner-only ACL reads as 0600 (0700 for a folder).
inline int permissionBits(const QString& path)
{
#ifdef _WIN32
    ++qt_ntfs_permission_lookup;
    const QFile::Permissions p = QFileInfo(path).permissions();
    --qt_ntfs_permission_lookup;
    int bits = 0;
    const std::pair<QFile::Permission, int> map[] = { { QFile::ReadOwner, 0400 }, { QFile::WriteOwner, 0200 },
        { QFile::ExeOwner, 0100 }, { QFile::ReadGroup, 040 }, { QFile::WriteGroup, 020 }, { QFile::ExeGroup, 010 },
        { QFile::ReadOther, 04 }, { QFile::WriteOther, 02 }, { QFile::ExeOther, 01 } };
    for (const auto& [flag, bit] : map) {
        bits |= p.testFlag(flag) ? bit : 0;
    }
    // Files carry no execute right of their own on Windows; folders list theirs as it.
    return QFileInfo(path).isDir() ? bits : bits & ~0111;
#else
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
#endif
}

// Whether this program runs under Wine, which stands in for Windows in this project's tests.
inline bool runsUnderWine()
{
#ifdef _WIN32
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// Whether this system keeps and reports who may read a file: Linux and Windows do, Wine keeps no ACL.
inline bool keepsFileRights()
{
    return !runsUnderWine();
}

// Compares the file's rights (permissionBits) where the system keeps them.
#define COMPARE_FILE_RIGHTS(path, bits)                                                                                \
    do {                                                                                                               \
        if (keepsFileRights()) {                                                                                       \
            QCOMPARE(permissionBits(path) & 0777, bits);                                                               \
        }                                                                                                              \
    } while (false)

// Whether files and folders have POSIX modes here (not on Windows, where ACLs decide).
inline bool hasFileModes()
{
#ifdef _WIN32
    return false;
#else
    return true;
#endif
}

// Gives a file the mode 0644 (a folder 0755: readable by all) where the system has modes; Windows keeps its ACL.
inline void makeReadableByAll(const QString& path)
{
    const QFile::Permissions exe
        = QFileInfo(path).isDir() ? QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther : QFile::Permissions();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther | exe);
}

// While it lives, files are created without the process's mask taking rights away (POSIX umask 0); Windows has
// no mask.
class NoFileMask
{
public:
#ifdef _WIN32
    NoFileMask() { }
#else
    NoFileMask()
        : m_old(::umask(0))
    {
    }
    ~NoFileMask()
    {
        ::umask(m_old);
    }

private:
    mode_t m_old;
#endif
};
