// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace Gbk
{
    Text encodeBeyondAscii(const QString& s)
    {
        QStringEncoder encoder("GB18030");
        return encoder.encode(s);
    }

    QString decodeBeyondAscii(const Text& t, bool* whole)
    {
        // Stateless: each call decodes on its own, so hasError reflects only this text's bytes,
        // such as a lead byte cut off at the end.
        QStringDecoder decoder("GB18030", QStringConverter::Flag::Stateless);
        QString text = decoder.decode(t);
        if (whole) {
            *whole = !decoder.hasError();
        }
        return text;
    }

    bool keepsEveryCharacter()
    {
        // Qt's converter here is GB18030 itself.
        return true;
    }
} // namespace Gbk
