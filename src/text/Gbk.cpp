/*
 * Converts QString to and from GB18030 bytes held as Text, building a new converter on each call.
 */
#include "text/Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace Gbk
{
    Text encode(const QString& s)
    {
        QStringEncoder encoder("GB18030");
        return encoder.encode(s);
    }

    QString decode(const Text& t)
    {
        QStringDecoder decoder("GB18030");
        return decoder.decode(t);
    }
} // namespace Gbk
