// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// How many guesses a password takes, on the published method of zxcvbn (Wheeler, USENIX Security 2016): every
// part of the password that fits a pattern (a listed word, also reversed or with letters written as look-alike
// digits; keys next to each other; a repeat; a sequence; a year, a date, a mobile number; a word of the row
// itself) gets a guess count, and the cheapest run of parts that covers the whole password is taken, with the
// method's factorial and length terms. The patterns and lists include those Chinese users choose (pinyin,
// number words like 520 and 1314, birthdays as YYYYMMDD). It also says why, in the user's words.
class PasswordStrength
{
public:
    // An attacker holding a stolen copy of a site's well-protected password file tries this many guesses a
    // second; the times told to the user are for that attacker.
    static constexpr double GuessesPerSecond = 1e4;
    // Under this many guesses (about 12 days for that attacker; the method's own line for its best score) a
    // password counts as weak.
    static constexpr double WeakBelowGuesses = 1e10;

    // A text of the row that the password may be built from, and what to say when it is: "含有本行的手机号".
    struct KnownWord {
        QString text;
        QString reason;
    };

    struct Estimate {
        double guesses = 1;
        // Why it takes no more: "只有数字", "是一个日期", "含有本行的手机号", "太短"...; the most telling first.
        QStringList reasons;
        bool isWeak() const { return guesses < WeakBelowGuesses; }
    };

    // Characters past the first MaxJudged count as random ones: the method's cost grows with the cube of the
    // length, and no longer password is weak for its first part alone being guessable.
    static constexpr int MaxJudged = 64;

    static Estimate estimate(const QString& password, const QList<KnownWord>& known = {});
    // As above, with dates judged from `referenceYear` instead of this year.
    static Estimate estimate(const QString& password, const QList<KnownWord>& known, int referenceYear);

    // How long the attacker above needs, for a family to read: "几秒内可被猜中", "约 3 小时可被猜中",
    // "要数百年才能猜中".
    static QString timeToGuess(double guesses);
};
