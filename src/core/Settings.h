// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Text.h"

#include <QString>

// The settings file M配置.ini in the run directory: the remembered account, and the password of
// the account directory. Failures to read give the defaults; see ProfileFile for the file's rules.
class Settings
{
public:
    struct RememberedAccount {
        bool remember = false;
        Text account;
    };

    // "M配置.ini"
    static QString fileName();
    // The settings file in the run directory.
    static QString path();

    // remember is true only when the key "是否保存" of section "是否保存" is exactly "是"; the
    // account (key "账号" of section "账号") is read only then.
    static RememberedAccount readRememberedAccount(const QString& iniPath);
    // remember: writes "是" to "是否保存", then the account to "账号". Otherwise writes "否" and leaves
    // "账号" as it is. Stops at the first failed write.
    static bool writeRememberedAccount(
        const QString& iniPath, bool remember, const Text& account, QString* errorString = nullptr);

    // Key "目录口令" of section "存储"; "pelvoru8164" when absent or empty. Nothing writes it.
    static Text directoryPassword(const QString& iniPath);
    static Text defaultDirectoryPassword();

    // Key "清除秒数" of section "剪贴板": seconds from a copy to clearing the clipboard, 0 = never.
    // DefaultClipboardClearSeconds when absent or not a whole number from 0 to MaxClipboardClearSeconds.
    static int clipboardClearSeconds(const QString& iniPath);
    static constexpr int DefaultClipboardClearSeconds = 30;
    static constexpr int MaxClipboardClearSeconds = 86400;

    // Key "锁定分钟" of section "安全": minutes without input before the book locks, 0 = never; a decimal
    // fraction is taken too ("0.5" is half a minute). Given in milliseconds; DefaultLockMinutes when absent
    // or not a number from 0 to MaxLockMinutes.
    static qint64 lockDelayMs(const QString& iniPath);
    static constexpr int DefaultLockMinutes = 10;
    static constexpr int MaxLockMinutes = 1440;
};
