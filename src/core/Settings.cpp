// SPDX-License-Identifier: GPL-3.0-or-later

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
    const Text securitySection = "\xb0\xb2\xc8\xab"; // 安全
    const Text lockMinutesKey = "\xcb\xf8\xb6\xa8\xb7\xd6\xd6\xd3"; // 锁定分钟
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

qint64 Settings::lockDelayMs(const QString& iniPath)
{
    const Text value = ProfileFile::readKey(iniPath, securitySection, lockMinutesKey);
    // Digits with at most one decimal point: no sign, no exponent, no blanks inside.
    const bool plain = std::any_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })
        && std::all_of(value.begin(), value.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; })
        && value.count('.') <= 1;
    bool ok = false;
    const double minutes = plain ? value.toDouble(&ok) : 0.0;
    if (!ok || minutes > MaxLockMinutes) {
        return qint64(DefaultLockMinutes) * 60000;
    }
    const qint64 ms = qRound64(minutes * 60000);
    return minutes > 0 && ms == 0 ? 1 : ms;
}
