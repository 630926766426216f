// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Text.h"

#include <QString>

namespace Gbk
{
    // GB18030 is GBK's superset: a character GBK lacks is kept, never turned into "?". Bytes that are no
    // character decode to U+FFFD.
    Text encode(const QString& s);
    // `whole`, when given, tells whether every byte was part of a character.
    QString decode(const Text& t, bool* whole = nullptr);
    // True for a byte that starts a double-byte character.
    inline bool isLeadByte(char c)
    {
        return static_cast<unsigned char>(c) >= 128;
    }
    // False only on a system without a GB18030 converter (Wine 8 lacks code page 54936): characters beyond GBK
    // then become "?" there. Real Windows 10 and 11 and Qt on Linux have one.
    bool keepsEveryCharacter();

    // The system's converter for texts beyond ASCII: Qt's on Linux (GbkQt.cpp), code page 54936 on Windows
    // (GbkWindows.cpp: a static Qt has no GB18030 codec).
    Text encodeBeyondAscii(const QString& s);
    QString decodeBeyondAscii(const Text& t, bool* whole);
} // namespace Gbk
