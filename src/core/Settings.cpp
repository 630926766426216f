#include "core/Settings.h"

#include "core/ProfileFile.h"
#include "core/RunDirectory.h"

#include <algorithm>

namespace
{
    // The names and values are GBK bytes written out, so that reading the settings at start-up loads no
    // converter. Each entry lives in a section of the same name as its key.
    const Text rememberName = "\xca\xc7\xb7\xf1\xb1\xa3\xb4\xe6"; // 是否保存
    const Text accountName = "\xd5\xcb\xba\xc5"; // 账号
    const Text yes = "\xca\xc7"; // 是
    const Text no = "\xb7\xf1"; // 否
    const Text storageSection = "\xb4\xe6\xb4\xa2"; // 存储
    const Text directoryPasswordKey = "\xc4\xbf\xc2\xbc\xbf\xda\xc1\xee"; // 目录口令
    const Text clipboardSection = "\xbc\xf4\xcc\xf9\xb0\xe5"; // 剪贴板
    const Text clearSecondsKey = "\xc7\xe5\xb3\xfd\xc3\xeb\xca\xfd"; // 清除秒数
} // namespace

QString Settings::fileName()
{
    return QStringLiteral("M配置.ini");
}

QString Settings::path()
{
    return RunDirectory::file(fileName());
}

Settings::RememberedAccount Settings::readRememberedAccount(const QString& iniPath)
{
    RememberedAccount remembered;
    remembered.remember = ProfileFile::readKey(iniPath, rememberName, rememberName) == yes;
    if (remembered.remember)
        remembered.account = ProfileFile::readKey(iniPath, accountName, accountName);
    return remembered;
}

bool Settings::writeRememberedAccount(const QString& iniPath, bool remember, const Text& account, QString* errorString)
{
    if (!ProfileFile::writeKey(iniPath, rememberName, rememberName, remember ? yes : no, errorString))
        return false;
    return !remember || ProfileFile::writeKey(iniPath, accountName, accountName, account, errorString);
}

Text Settings::directoryPassword(const QString& iniPath)
{
    const Text value = ProfileFile::readKey(iniPath, storageSection, directoryPasswordKey);
    return value.isEmpty() ? defaultDirectoryPassword() : value;
}

Text Settings::defaultDirectoryPassword()
{
    return "pelvoru8164";
}

int Settings::clipboardClearSeconds(const QString& iniPath)
{
    const Text value = ProfileFile::readKey(iniPath, clipboardSection, clearSecondsKey);
    bool ok = false;
    const int seconds = value.toInt(&ok);
    // Digits only: no sign, no blanks inside, no other base.
    const bool digits
        = !value.isEmpty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    return ok && digits && seconds <= MaxClipboardClearSeconds ? seconds : DefaultClipboardClearSeconds;
}
