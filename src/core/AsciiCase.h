// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Text.h"

#include <QString>

// The one case fold of the program: ASCII letters only, so that a fold never touches a Chinese character,
// nor a byte of one in a GBK text.
namespace AsciiCase
{
    constexpr char small(char c)
    {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }

    constexpr char capital(char c)
    {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }

    // Folds in place (a password is folded without a copy left behind). A GBK text's double-byte characters
    // keep their bytes: their second byte may be the code of a letter.
    void toSmall(Text& text);
    void toSmall(QString& text);
} // namespace AsciiCase
