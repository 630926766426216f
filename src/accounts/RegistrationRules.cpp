// SPDX-License-Identifier: GPL-3.0-or-later

#include "accounts/RegistrationRules.h"

#include <QByteArrayView>

namespace
{
    bool inRange(char c, int low, int high)
    {
        // Going through unsigned char makes bytes above 127 compare as 128 to 255 rather than as
        // negative values.
        const int value = static_cast<unsigned char>(c);
        return value >= low && value <= high;
    }

    // Length of the text with every blank character removed, reading it as GBK.
    qsizetype lengthWithoutBlanks(const Text& text)
    {
        qsizetype length = 0;
        for (qsizetype i = 0; i < text.size();) {
            // A byte of 128 or more takes the next byte with it as one character; a lone high byte
            // at the end counts 1. For bytes A1 A1 61 the full-width blank is skipped and the
            // length is 1.
            if (static_cast<unsigned char>(text[i]) >= 128) {
                const bool fullWidthBlank = i + 1 < text.size() && text[i] == '\xa1' && text[i + 1] == '\xa1';
                const qsizetype width = i + 1 < text.size() ? 2 : 1;
                if (!fullWidthBlank)
                    length += width;
                i += width;
            } else {
                // Only byte 32 is a single-byte blank; a tab still counts.
                if (text[i] != ' ')
                    ++length;
                ++i;
            }
        }
        return length;
    }
} // namespace

namespace RegistrationRules
{
    bool passwordStartsWithHanzi(const Text& password)
    {
        // A count above one also means at least two bytes exist, so reading password[1] stays in
        // range.
        if (lengthWithoutBlanks(password) <= 1)
            return false;
        // The bytes themselves decide, blanks included: B0 A1 at the start gives true, while a
        // leading space (32) gives false.
        return inRange(password[0], 176, 247) && inRange(password[1], 161, 254);
    }

    bool accountHasForbiddenCharacter(const Text& account)
    {
        static constexpr QByteArrayView forbidden = "\\/:*?\"<>|";
        for (qsizetype i = 0; i < account.size(); ++i) {
            const char c = account[i];
            // The byte after a high byte is skipped unchecked, so a trail byte such as 5C is not
            // read as a backslash.
            if (static_cast<unsigned char>(c) >= 128)
                ++i; // its second byte belongs to it
            else if (static_cast<unsigned char>(c) < 32 || forbidden.contains(c))
                return true;
        }
        return false;
    }

    QString registrationProblem(const Text& account, const Text& password, const Text& confirmation)
    {
        // The password check comes first, so a password starting with a hanzi is reported even
        // when the account is empty.
        if (passwordStartsWithHanzi(password))
            return QStringLiteral("请输入英文数字密码");
        if (account.isEmpty())
            return QStringLiteral("账号不能为空");
        // Counted in bytes: ten double-byte characters already reach the limit.
        if (account.size() > maxAccountBytes)
            return QStringLiteral("账号长度不能超过20个字节");
        if (accountHasForbiddenCharacter(account))
            return QStringLiteral("账号不能包含 \\ / : * ? \" < > | 等字符");
        return newPasswordProblem(password, confirmation);
    }

    QString newPasswordProblem(const Text& password, const Text& confirmation)
    {
        if (passwordStartsWithHanzi(password))
            return QStringLiteral("请输入英文数字密码");
        if (password.isEmpty())
            return QStringLiteral("密码不能为空");
        if (password.size() < minPasswordBytes)
            return QStringLiteral("密码长度不能小于6位数");
        // Compared byte for byte, after the caller folded both to small letters.
        if (password != confirmation)
            return QStringLiteral("两次输入的密码不相同");
        return {};
    }
} // namespace RegistrationRules
