// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Gbk.h"

#include <QByteArray>
#include <QString>

// Characters beyond GBK take GB18030's four-byte forms, which need a GB18030 converter: Linux and Windows have
// one, Wine 8 only GBK. Rows that need them skip there.
inline bool hasFourByteForm(const QByteArray& bytes)
{
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const auto next = static_cast<unsigned char>(bytes[i + 1]);
        if (lead >= 0x81 && lead <= 0xfe && next >= 0x30 && next <= 0x39) {
            return true;
        }
        i += lead >= 0x81 ? 1 : 0;
    }
    return false;
}

inline bool hasFourByteForm(const QString& text)
{
    for (const QChar c : text) {
        if (c.isSurrogate()) {
            return true;
        }
    }
    return false;
}

#define SKIP_FOUR_BYTE_FORMS_WITHOUT_GB18030(value)                                                                    \
    do {                                                                                                               \
        if (!Gbk::keepsEveryCharacter() && hasFourByteForm(value)) {                                                   \
            QSKIP("this system has no GB18030 converter (Wine 8 lacks code page 54936)");                              \
        }                                                                                                              \
    } while (false)
