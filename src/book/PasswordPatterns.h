// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "book/PasswordStrength.h"
#include "book/PasswordWords.h"

#include <QStringView>

#include <vector>

// A part of a password that fits a pattern, and the guesses an attacker needs for it.
struct PasswordMatch {
    enum class Pattern : unsigned char { Word, KnownWord, Keyboard, Repeat, Sequence, Year, Date, Mobile };
    Pattern pattern = Pattern::Word;
    int first = 0; // first and last character
    int last = 0;
    double guesses = 1;
    PasswordWords::List list = PasswordWords::List::English; // Word
    int known = -1; // KnownWord: its index
    bool reversed = false; // Word, KnownWord
    bool leet = false; // Word, KnownWord: letters written as look-alike digits or symbols
    bool digits = false; // Sequence: of digits
};

// Finds every match of every pattern in a password (at most PasswordStrength::MaxJudged characters).
class PasswordPatterns
{
public:
    static std::vector<PasswordMatch> find(
        QStringView password, const QList<PasswordStrength::KnownWord>& known, int referenceYear);
};
