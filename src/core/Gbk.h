#pragma once

#include "core/Text.h"

#include <QString>

namespace Gbk
{
    // GB18030 is GBK's superset: a character GBK lacks is kept, never turned into "?".
    Text encode(const QString& s);
    QString decode(const Text& t);
    // True for a byte that starts a double-byte character.
    inline bool isLeadByte(char c)
    {
        return static_cast<unsigned char>(c) >= 128;
    }
} // namespace Gbk
