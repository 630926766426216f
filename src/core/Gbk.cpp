// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Gbk.h"

#include <algorithm>

namespace Gbk
{
    // GB18030 keeps ASCII as it is: such a text needs no converter, whose tables are otherwise loaded on
    // first use.
    Text encode(const QString& s)
    {
        if (std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
            return s.toLatin1();
        }
        return encodeBeyondAscii(s);
    }

    QString decode(const Text& t, bool* whole)
    {
        if (std::none_of(t.cbegin(), t.cend(), [](char c) { return isLeadByte(c); })) {
            if (whole) {
                *whole = true;
            }
            return QString::fromLatin1(t);
        }
        return decodeBeyondAscii(t, whole);
    }
} // namespace Gbk
