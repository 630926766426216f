// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/AsciiCase.h"

namespace AsciiCase
{
    void toSmall(Text& text)
    {
        // In a GB18030 four-byte character the second and fourth bytes are digits: stepping by two is exact.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (static_cast<unsigned char>(text[i]) >= 128) {
                ++i;
            } else {
                text[i] = small(text[i]);
            }
        }
    }

    void toSmall(QString& text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].unicode() < 128) {
                text[i] = QLatin1Char(small(char(text[i].unicode())));
            }
        }
    }
} // namespace AsciiCase
