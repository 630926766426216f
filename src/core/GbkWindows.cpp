// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Gbk.h"

#include <windows.h>

namespace Gbk
{
    namespace
    {
        constexpr UINT kGb18030 = 54936;
        constexpr UINT kGbk = 936;

        UINT codePage()
        {
            static const UINT page = IsValidCodePage(kGb18030) ? kGb18030 : kGbk;
            return page;
        }
    } // namespace

    bool keepsEveryCharacter()
    {
        return codePage() == kGb18030;
    }

    Text encodeBeyondAscii(const QString& s)
    {
        const auto* wide = reinterpret_cast<const wchar_t*>(s.utf16());
        const int size = WideCharToMultiByte(codePage(), 0, wide, int(s.size()), nullptr, 0, nullptr, nullptr);
        Text bytes(size, Qt::Uninitialized);
        if (size > 0) {
            WideCharToMultiByte(codePage(), 0, wide, int(s.size()), bytes.data(), size, nullptr, nullptr);
        }
        return bytes;
    }

    QString decodeBeyondAscii(const Text& t, bool* whole)
    {
        // MB_ERR_INVALID_CHARS fails the whole text at a byte that is no character: that tells `whole`. Without
        // it, such bytes come out as U+FFFD (Windows' rule for code page 54936), as Qt's decoder does on Linux.
        DWORD flags = MB_ERR_INVALID_CHARS;
        int size = MultiByteToWideChar(codePage(), flags, t.constData(), int(t.size()), nullptr, 0);
        if (whole) {
            *whole = size > 0;
        }
        if (size == 0) {
            flags = 0;
            size = MultiByteToWideChar(codePage(), flags, t.constData(), int(t.size()), nullptr, 0);
        }
        QString text(size, Qt::Uninitialized);
        if (size > 0) {
            MultiByteToWideChar(
                codePage(), flags, t.constData(), int(t.size()), reinterpret_cast<wchar_t*>(text.data()), size);
        }
        return text;
    }
} // namespace Gbk
