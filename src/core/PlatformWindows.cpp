// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Platform.h"

#include <QDir>
#include <QFile>
#include <QMimeData>

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shlobj.h>

// From werapi.h, which MinGW-w64 ships incomplete; kernel32 exports the function.
extern "C" HRESULT WINAPI WerSetFlags(DWORD flags);

namespace
{
    constexpr DWORD kWerNoHeap = 1; // WER_FAULT_REPORTING_FLAG_NOHEAP

    const wchar_t* wide(const QString& nativePath)
    {
        return reinterpret_cast<const wchar_t*>(nativePath.utf16());
    }
} // namespace

void Platform::hardenProcess()
{
    // No crash dialog and no crash report with the heap (where the key lives) in it.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    WerSetFlags(kWerNoHeap);
}

bool Platform::syncFile(QFile& file)
{
    if (!file.flush()) {
        return false;
    }
    const intptr_t handle = _get_osfhandle(file.handle());
    return handle != -1 && FlushFileBuffers(reinterpret_cast<HANDLE>(handle));
}

bool Platform::replaceFile(const QString& from, const QString& to)
{
    // Write-through: the call returns once the rename is on the disk.
    const QString source = QDir::toNativeSeparators(from);
    const QString target = QDir::toNativeSeparators(to);
    return MoveFileExW(wide(source), wide(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

bool Platform::syncFolder(const QString& folder)
{
    // Windows has no folder sync; the write-through rename above already made the new name durable.
    Q_UNUSED(folder);
    return true;
}

bool Platform::isLink(const QString& path)
{
    const QString native = QDir::toNativeSeparators(path);
    const DWORD attributes = GetFileAttributesW(wide(native));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

QString Platform::userDataFolder()
{
    PWSTR roaming = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &roaming))) {
        CoTaskMemFree(roaming);
        return {};
    }
    const QString folder = QDir::fromNativeSeparators(QString::fromWCharArray(roaming));
    CoTaskMemFree(roaming);
    return folder + QStringLiteral("/Tavrinel");
}

void Platform::markClipboardSecret(QMimeData& data)
{
    // Registered formats that keep the content out of the clipboard history, the cloud clipboard and clipboard
    // monitors. Qt hands "application/x-qt-windows-mime" data to Windows as it is; a DWORD 0 says "no".
    const QByteArray no(4, '\0');
    const QString format = QStringLiteral("application/x-qt-windows-mime;value=\"%1\"");
    data.setData(format.arg(QStringLiteral("ExcludeClipboardContentFromMonitorProcessing")), no);
    data.setData(format.arg(QStringLiteral("CanIncludeInClipboardHistory")), no);
    data.setData(format.arg(QStringLiteral("CanUploadToCloudClipboard")), no);
}

namespace
{
    HANDLE openByName(const QString& path, DWORD access, DWORD disposition)
    {
        const QString native = QDir::toNativeSeparators(path);
        // Never through a link, and every sharing allowed, so a replace or a delete by the other copy still works.
        return CreateFileW(wide(native), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    }

    // A file on the disk, not a folder, device, pipe or reparse point.
    bool isRegular(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info)
    {
        return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info)
            && !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    }

    // The lock is one byte far past any content, so the owner's id before it stays readable.
    constexpr DWORD kLockOffsetHigh = 0x100;
} // namespace

Platform::OpenResult Platform::openRegularFile(const QString& path, QFile& file)
{
    const QString native = QDir::toNativeSeparators(path);
    const DWORD attributes = GetFileAttributesW(wide(native));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? OpenResult::Missing
                                                                              : OpenResult::Refused;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return OpenResult::SymbolicLink;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return OpenResult::NotRegular;
    }
    const HANDLE handle = openByName(path, GENERIC_READ, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
        return OpenResult::Refused;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!isRegular(handle, info)) {
        CloseHandle(handle);
        return OpenResult::NotRegular;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return OpenResult::Refused;
    }
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        _close(fd);
        return OpenResult::Refused;
    }
    return OpenResult::Opened;
}

bool Platform::linkFile(const QString& from, const QString& to)
{
    const QString source = QDir::toNativeSeparators(from);
    const QString target = QDir::toNativeSeparators(to);
    return CreateHardLinkW(wide(target), wide(source), nullptr);
}

bool Platform::makeFolderOwnerOnly(const QString& folder)
{
    // The folder keeps the ACL it inherits (the user's profile: the user, SYSTEM and administrators); every file the
    // program writes in it carries an owner-only ACL of its own (AtomicFile).
    const QString native = QDir::toNativeSeparators(folder);
    const DWORD attributes = GetFileAttributesW(wide(native));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
        && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

Platform::LockResult Platform::lockFile(const QString& path, qintptr& handle)
{
    const QString native = QDir::toNativeSeparators(path);
    const DWORD attributes = GetFileAttributesW(wide(native));
    if (attributes != INVALID_FILE_ATTRIBUTES
        && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        return LockResult::NotRegular;
    }
    const HANDLE file = openByName(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) {
        // A lock file the other copy is deleting refuses new handles for a moment: busy, not refused.
        return attributes != INVALID_FILE_ATTRIBUTES ? LockResult::Busy : LockResult::Refused;
    }
    BY_HANDLE_FILE_INFORMATION held;
    LockResult result = LockResult::Busy;
    OVERLAPPED at {};
    at.OffsetHigh = kLockOffsetHigh;
    if (!isRegular(file, held)) {
        result = LockResult::NotRegular;
    } else if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        // The owner before us may have removed the file after we opened it: then the lock is on a lost name.
        const HANDLE named = openByName(path, 0, OPEN_EXISTING);
        BY_HANDLE_FILE_INFORMATION now;
        const bool same = named != INVALID_HANDLE_VALUE && GetFileInformationByHandle(named, &now)
            && now.dwVolumeSerialNumber == held.dwVolumeSerialNumber && now.nFileIndexHigh == held.nFileIndexHigh
            && now.nFileIndexLow == held.nFileIndexLow;
        if (named != INVALID_HANDLE_VALUE) {
            CloseHandle(named);
        }
        if (same) {
            // The owner's id is for people looking at the folder: a full disk that refuses it refuses no lock.
            const QByteArray pid = QByteArray::number(qint64(GetCurrentProcessId())) + "\r\n";
            DWORD written = 0;
            if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 && SetEndOfFile(file)) {
                WriteFile(file, pid.constData(), DWORD(pid.size()), &written, nullptr);
            }
            handle = reinterpret_cast<qintptr>(file);
            return LockResult::Locked;
        }
    }
    CloseHandle(file);
    return result;
}

void Platform::unlockFile(const QString& path, qintptr handle)
{
    // Removed while still held, as on Linux: a copy that opens the name now gets a new file.
    const QString native = QDir::toNativeSeparators(path);
    DeleteFileW(wide(native));
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}
