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

    QString decodeBeyondAscii(const Text& t)
    {
        QStringDecoder decoder("GB18030");
        return decoder.decode(t);
    }

    bool keepsEveryCharacter()
    {
        return true;
    }
} // namespace Gbk
