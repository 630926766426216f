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

    QString decodeBeyondAscii(const Text& t)
    {
        // Without MB_ERR_INVALID_CHARS, which would fail the whole text, bytes that are no character come out as
        // U+FFFD (Windows' rule for code page 54936), as Qt's decoder does on Linux.
        const int size = MultiByteToWideChar(codePage(), 0, t.constData(), int(t.size()), nullptr, 0);
        QString text(size, Qt::Uninitialized);
        if (size > 0) {
            MultiByteToWideChar(
                codePage(), 0, t.constData(), int(t.size()), reinterpret_cast<wchar_t*>(text.data()), size);
        }
        return text;
    }
} // namespace Gbk
