// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Text.h"

#include <QByteArray>

// Random passwords for a password cell. Every character is drawn with libsodium's randombytes_uniform, which
// has no modulo bias; a draw that lacks a chosen kind is drawn again whole, so that every password meeting the
// options is equally likely.
class PasswordGenerator
{
public:
    static constexpr int MinLength = 8;
    static constexpr int MaxLength = 64;
    static constexpr int DefaultLength = 16;

    enum Kind { Digits = 1, Lower = 2, Upper = 4, Symbols = 8 };
    static constexpr int AllKinds = Digits | Lower | Upper | Symbols;

    struct Options {
        int length = DefaultLength;
        int kinds = AllKinds; // a set of Kind bits
        bool withoutLookAlikes = false; // no 0 O 1 l I
    };

    // The characters of one kind. Symbols leave out "-", the blank, quotes, the backslash and "|", so that a
    // password survives the exchange file and a copy by double-click and reads unambiguously.
    static QByteArray alphabet(Kind kind, bool withoutLookAlikes);
    // A password of options.length characters (kept within 8 to 64) holding at least one character of each
    // chosen kind; empty when no kind is chosen.
    static Text generate(const Options& options);
};
