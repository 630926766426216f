#include "core/Platform.h"

#include <QDir>
#include <QFile>
#include <QMimeData>

#include <windows.h>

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
