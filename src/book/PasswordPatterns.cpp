// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/PasswordPatterns.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace
{
    using Match = PasswordMatch;
    using Pattern = PasswordMatch::Pattern;

    // Only ASCII digits and letters count in these three tests; accented letters, Chinese and
    // full-width characters are none of them.
    bool isDigit(QChar c)
    {
        return c >= u'0' && c <= u'9';
    }
    bool isUpper(QChar c)
    {
        return c >= u'A' && c <= u'Z';
    }
    bool isLower(QChar c)
    {
        return c >= u'a' && c <= u'z';
    }

    // n choose k as a running product; after step d, r equals C(n − k + d, d), so each division is
    // exact. For C(5, 2): 4 / 1 = 4, then 4 × 5 / 2 = 10. A double holds the large counts of long
    // passwords.
    double choose(int n, int k)
    {
        double r = 1;
        for (int d = 1; d <= k; ++d) {
            r = r * (n - k + d) / d;
        }
        return r;
    }

    // Capitals multiply a word's guesses: 2 for the usual places (first, last, all), else every way of
    // choosing which letters are capitals.
    double capitalVariations(QStringView token)
    {
        // Digits and symbols count as neither, so they add no variations.
        int upper = 0;
        int lower = 0;
        for (const QChar c : token) {
            upper += isUpper(c);
            lower += isLower(c);
        }
        if (upper == 0) {
            return 1;
        }
        const bool firstOnly = upper == 1 && isUpper(token.front());
        const bool lastOnly = upper == 1 && isUpper(token.back());
        // All capitals, or one capital at the start or end, counts as a single extra guess per
        // word.
        if (lower == 0 || firstOnly || lastOnly) {
            return 2;
        }
        // Sums C(letters, i) for i up to the smaller count. "PaSsword" has 2 capitals and 6 small
        // letters: C(8, 1) + C(8, 2) = 8 + 28 = 36.
        double variations = 0;
        for (int i = 1; i <= std::min(upper, lower); ++i) {
            variations += choose(upper + lower, i);
        }
        return variations;
    }

    // The look-alikes of letters: 4 and @ for a, 0 for o, 1 for i or l...
    struct Leet {
        // A letter of 0 marks an unused slot; a symbol stands for one or two letters.
        char16_t symbol;
        char16_t letters[2];
    };
    constexpr Leet kLeet[]
        = { { u'4', { u'a', 0 } }, { u'@', { u'a', 0 } }, { u'8', { u'b', 0 } }, { u'(', { u'c', 0 } },
              { u'{', { u'c', 0 } }, { u'[', { u'c', 0 } }, { u'<', { u'c', 0 } }, { u'3', { u'e', 0 } },
              { u'6', { u'g', 0 } }, { u'9', { u'g', 0 } }, { u'1', { u'i', u'l' } }, { u'!', { u'i', 0 } },
              { u'|', { u'i', u'l' } }, { u'7', { u'l', u't' } }, { u'0', { u'o', 0 } }, { u'$', { u's', 0 } },
              { u'5', { u's', 0 } }, { u'+', { u't', 0 } }, { u'%', { u'x', 0 } }, { u'2', { u'z', 0 } } };

    // Linear search of kLeet; null when the character stands for no letter.
    const Leet* leetOf(QChar c)
    {
        for (const Leet& leet : kLeet) {
            if (leet.symbol == c) {
                return &leet;
            }
        }
        return nullptr;
    }

    // For each symbol read as a letter: 2 when the token holds only that form, else every way of choosing
    // which places hold the symbol.
    double leetVariations(QStringView original, QStringView read)
    {
        double variations = 1;
        // Each look-alike symbol is counted once for the token, however often it appears; only
        // codes below 128 are tracked.
        std::array<bool, 128> done {};
        for (qsizetype i = 0; i < original.size(); ++i) {
            const QChar symbol = original[i];
            // Places where the reading equals the lowercased original hold no look-alike and are
            // skipped.
            if (symbol.toLower() == read[i] || symbol.unicode() >= 128 || done[symbol.unicode()]) {
                continue;
            }
            done[symbol.unicode()] = true;
            const QChar letter = read[i];
            int subbed = 0;
            int unsubbed = 0;
            // subbed counts places where the symbol was read as this letter; unsubbed counts
            // places already holding the letter. For "b4nana" read as "banana": subbed 1, unsubbed
            // 2, so C(3, 1) = 3 variations.
            for (qsizetype k = 0; k < original.size(); ++k) {
                subbed += original[k] == symbol && read[k] == letter;
                unsubbed += original[k].toLower() == letter;
            }
            // When the letter never appears as itself, the symbol doubles the guesses, as capitals
            // do.
            if (unsubbed == 0) {
                variations *= 2;
            } else {
                double possibilities = 0;
                for (int k = 1; k <= std::min(subbed, unsubbed); ++k) {
                    possibilities += choose(subbed + unsubbed, k);
                }
                variations *= possibilities;
            }
        }
        return variations;
    }

    // --- Keyboards -------------------------------------------------------------------------------------------

    // A keyboard as the keys next to each key, by direction; a key's two characters (unshifted, shifted) share
    // its neighbours. `slanted`: rows are offset as on a typing keyboard (6 neighbours), else a grid (8).
    struct Keyboard {
        // Indexed by character code, then by direction: the neighbour key's two characters, or
        // zeros where there is none.
        std::array<std::array<std::array<char16_t, 2>, 8>, 128> next {};
        int directions = 0;
        // Counts characters, not keys: a key with two characters counts twice.
        double keys = 0; // starting places
        double degree = 0; // neighbours of a key, on average

        Keyboard(std::initializer_list<std::initializer_list<const char*>> rows, bool slanted)
        {
            directions = slanted ? 6 : 8;
            struct Key {
                int x, y;
                const char* chars;
            };
            std::vector<Key> all;
            int y = 0;
            for (const auto& row : rows) {
                int x = 0;
                for (const char* chars : row) {
                    // An empty string takes a place but holds no key, which shifts a row right or
                    // leaves a gap in a grid.
                    if (*chars) {
                        all.push_back({ x, y, chars });
                    }
                    ++x;
                }
                ++y;
            }
            // Because the typing rows after the first start with an empty place, q sits at (1, 1),
            // and the slanted offsets (0, −1) and (1, −1) reach 1 and 2 above it.
            static constexpr int slant[6][2] = { { -1, 0 }, { 0, -1 }, { 1, -1 }, { 1, 0 }, { 0, 1 }, { -1, 1 } };
            static constexpr int grid[8][2]
                = { { -1, 0 }, { -1, -1 }, { 0, -1 }, { 1, -1 }, { 1, 0 }, { 1, 1 }, { 0, 1 }, { -1, 1 } };
            int links = 0;
            int characters = 0;
            for (const Key& key : all) {
                for (int d = 0; d < directions; ++d) {
                    const int dx = slanted ? slant[d][0] : grid[d][0];
                    const int dy = slanted ? slant[d][1] : grid[d][1];
                    for (const Key& other : all) {
                        if (other.x == key.x + dx && other.y == key.y + dy) {
                            // Both characters of a key get the same neighbours, and each adds to
                            // the link count.
                            for (const char* c = key.chars; *c; ++c) {
                                next[static_cast<unsigned char>(*c)][d]
                                    = { char16_t(other.chars[0]), char16_t(other.chars[1]) };
                                ++links;
                            }
                        }
                    }
                }
                characters += static_cast<int>(std::char_traits<char>::length(key.chars));
            }
            keys = characters;
            // The average neighbours per character, counting both forms of a key.
            degree = static_cast<double>(links) / characters;
        }

        // The direction from a to b, and whether b is the shifted character; -1 when they are not neighbours.
        int direction(QChar a, QChar b, bool* shifted) const
        {
            // Only codes below 128 have table entries; any other character is never on a keyboard.
            if (a.unicode() >= 128) {
                return -1;
            }
            for (int d = 0; d < directions; ++d) {
                const auto& key = next[a.unicode()][d];
                // The non-zero test keeps a missing neighbour from matching.
                if (key[0] && key[0] == b) {
                    *shifted = false;
                    return d;
                }
                if (key[1] && key[1] == b) {
                    *shifted = true;
                    return d;
                }
            }
            return -1;
        }

        // Walks of `length` keys with `turns` changes of direction, started anywhere; capitals double it or
        // more, as for words.
        double guesses(int length, int turns, int shifted) const
        {
            double total = 0;
            // Sums over walk lengths 2 to `length` and turn counts up to `turns`: C(i − 1, j − 1)
            // × keys × degree^j. A straight walk of 3 with one turn gives 2 × keys × degree.
            for (int i = 2; i <= length; ++i) {
                for (int j = 1; j <= std::min(turns, i - 1); ++j) {
                    total += choose(i - 1, j - 1) * keys * std::pow(degree, j);
                }
            }
            // Shifted keys scale the total as capitals scale a word: all shifted doubles it, a mix
            // counts every choice of shifted places.
            const int unshifted = length - shifted;
            if (shifted > 0) {
                if (unshifted == 0) {
                    total *= 2;
                } else {
                    double variations = 0;
                    for (int i = 1; i <= std::min(shifted, unshifted); ++i) {
                        variations += choose(shifted + unshifted, i);
                    }
                    total *= variations;
                }
            }
            return total;
        }
    };

    // A US keyboard, each row starting half a key further right than the one above.
    const Keyboard& typingKeyboard()
    {
        // Built once on first use and shared by every call.
        static const Keyboard keyboard(
            {
                { "`~", "1!", "2@", "3#", "4$", "5%", "6^", "7&", "8*", "9(", "0)", "-_", "=+" },
                { "", "qQ", "wW", "eE", "rR", "tT", "yY", "uU", "iI", "oO", "pP", "[{", "]}", "\\|" },
                { "", "aA", "sS", "dD", "fF", "gG", "hH", "jJ", "kK", "lL", ";:", "'\"" },
                { "", "zZ", "xX", "cC", "vV", "bB", "nN", "mM", ",<", ".>", "/?" },
            },
            true);
        return keyboard;
    }

    const Keyboard& numberPad()
    {
        // A grid with 8 directions; empty places keep the columns lined up.
        static const Keyboard keyboard(
            {
                { "", "/", "*", "-" },
                { "7", "8", "9", "+" },
                { "4", "5", "6" },
                { "1", "2", "3" },
                { "", "0", "." },
            },
            false);
        return keyboard;
    }

    void findKeyboardWalks(QStringView s, const Keyboard& keyboard, bool shiftable, std::vector<Match>& out)
    {
        // The first character of a walk is judged against this list, because the loop below only
        // reports shifts from the second key on.
        static const QString shiftedCharacters = QStringLiteral("~!@#$%^&*()_+QWERTYUIOP{}|ASDFGHJKL:\"ZXCVBNM<>?");
        qsizetype i = 0;
        // Each walk runs from i while each next character is a neighbour of the one before; a
        // two-character tail cannot form a walk and is not tried.
        while (i < s.size() - 1) {
            qsizetype j = i + 1;
            int lastDirection = -1;
            int turns = 0;
            int shifted = shiftable && shiftedCharacters.contains(s[i]) ? 1 : 0;
            for (;; ++j) {
                bool isShifted = false;
                // The end of the text ends the walk as a non-neighbour does.
                const int d = j < s.size() ? keyboard.direction(s[j - 1], s[j], &isShifted) : -1;
                if (d < 0) {
                    break;
                }
                shifted += shiftable && isShifted;
                // The first step counts as a turn, so a straight walk has one.
                if (d != lastDirection) {
                    ++turns;
                    lastDirection = d;
                }
            }
            // Only walks of three or more keys are reported. "qwer" gives first 0, last 3, one
            // turn and 3 × keys × degree guesses.
            if (j - i > 2) {
                Match m;
                m.pattern = Pattern::Keyboard;
                m.first = static_cast<int>(i);
                m.last = static_cast<int>(j - 1);
                m.guesses = keyboard.guesses(static_cast<int>(j - i), turns, shifted);
                out.push_back(m);
            }
            // The next walk starts where this one broke off, so walks never overlap.
            i = j;
        }
    }

    // --- Words -----------------------------------------------------------------------------------------------

    // Every word of the lists and of the row in `read` (the lowercase password, maybe with look-alikes read
    // as letters); `reversed` when `read` is the password backwards. A look-alike reading keeps only words
    // that hold a look-alike.
    void findWords(QStringView original, QStringView read, bool reversed, bool leet,
        const QList<PasswordStrength::KnownWord>& known, const QStringList& knownLower, std::vector<Match>& out,
        std::vector<PasswordWords::Found>& found)
    {
        const int n = static_cast<int>(read.size());
        auto add = [&](int begin, int end, double rank, Match m) {
            // A reversed match of one character would repeat the forward one.
            if (reversed && end - begin < 2) {
                return; // a single character reads the same both ways
            }
            // Maps positions in `read` back to the password: with n = 8, reversed read positions 2
            // to 4 are password positions 3 to 5.
            const int first = reversed ? n - end : begin;
            const int last = reversed ? n - 1 - begin : end - 1;
            const QStringView token = original.sliced(first, last - first + 1);
            if (leet) {
                const QStringView readToken = read.sliced(begin, end - begin);
                bool anySymbol = false;
                for (int k = 0; k < readToken.size(); ++k) {
                    // A look-alike match must hold at least one place where the reading differs
                    // from the password, compared in forward order, and be at least two long;
                    // otherwise the plain reading has it.
                    anySymbol = anySymbol || token[reversed ? token.size() - 1 - k : k].toLower() != readToken[k];
                }
                if (!anySymbol || end - begin < 2) {
                    return;
                }
            }
            m.first = first;
            m.last = last;
            m.reversed = reversed;
            m.leet = leet;
            // The rank times the capital variations, doubled for a reversed word.
            double guesses = rank * capitalVariations(token) * (reversed ? 2 : 1);
            if (leet) {
                // leetVariations compares place by place, so a reversed reading is turned forward
                // to line up with the token.
                QString forward = read.sliced(begin, end - begin).toString();
                if (reversed) {
                    std::reverse(forward.begin(), forward.end());
                }
                guesses *= leetVariations(token, forward);
            }
            m.guesses = guesses;
            out.push_back(m);
        };
        // Every list word starting at each position; `found` is a buffer shared across calls and
        // cleared each time.
        for (int begin = 0; begin < n; ++begin) {
            found.clear();
            PasswordWords::findAt(read, begin, found);
            for (const PasswordWords::Found& word : found) {
                Match m;
                m.pattern = Pattern::Word;
                m.list = word.list;
                add(begin, word.end, word.rank, m);
            }
        }
        // knownLower holds the lowercase form of known[w] at the same index.
        for (qsizetype w = 0; w < known.size(); ++w) {
            const QString& word = knownLower.at(w);
            if (word.size() < 2) {
                continue;
            }
            // Every occurrence is found, overlapping ones too, since the next search starts one
            // place after the last hit.
            for (qsizetype at = read.indexOf(word); at >= 0; at = read.indexOf(word, at + 1)) {
                Match m;
                m.pattern = Pattern::KnownWord;
                m.known = static_cast<int>(w);
                add(static_cast<int>(at), static_cast<int>(at + word.size()), static_cast<double>(w + 1), m);
            }
        }
    }

    // Every reading of the look-alikes present (1 as i and as l...), at most 8; empty when there are none or
    // no letter at all: a word is not written in look-alikes alone.
    QStringList leetReadings(QStringView lower)
    {
        // A password with no ASCII small letter gets no look-alike reading.
        if (std::none_of(lower.begin(), lower.end(), isLower)) {
            return {};
        }
        std::vector<const Leet*> present;
        for (const QChar c : lower) {
            const Leet* leet = leetOf(c);
            // Each symbol is taken once, in the order it first appears.
            if (leet && std::find(present.begin(), present.end(), leet) == present.end()) {
                present.push_back(leet);
            }
        }
        if (present.empty()) {
            return {};
        }
        // Readings branch once per letter of each symbol: "p1ll" gives "pill" and "plll".
        QStringList readings { lower.toString() };
        for (const Leet* leet : present) {
            QStringList next;
            for (const char16_t letter : leet->letters) {
                if (letter == 0) {
                    continue;
                }
                for (QString reading : readings) {
                    for (qsizetype k = 0; k < reading.size(); ++k) {
                        // All places holding the symbol take the same letter within one reading.
                        if (lower[k] == leet->symbol) {
                            reading[k] = QChar(letter);
                        }
                    }
                    next.append(reading);
                }
            }
            // Only the first 8 readings are kept after each symbol, so the rest are dropped rather
            // than searched.
            readings = next.mid(0, 8);
        }
        return readings;
    }

    // --- Repeats, sequences ----------------------------------------------------------------------------------

    void findRepeats(
        QStringView s, const QList<PasswordStrength::KnownWord>& known, int referenceYear, std::vector<Match>& out)
    {
        const qsizetype n = s.size();
        qsizetype i = 0;
        while (i < n) {
            qsizetype bestBase = 0;
            qsizetype bestSpan = 0;
            // Tries each block length up to half what is left, extending while the next block
            // equals the first.
            for (qsizetype base = 1; base <= (n - i) / 2; ++base) {
                qsizetype span = base;
                while (i + span + base <= n && s.sliced(i + span, base) == s.sliced(i, base)) {
                    span += base;
                }
                // The longest repeated span wins; on a tie the shorter block stays. "abababab"
                // takes block "ab" with span 8 over "abab".
                if (span > base && span > bestSpan) {
                    bestBase = base;
                    bestSpan = span;
                }
            }
            if (bestBase == 0) {
                ++i;
                continue;
            }
            Match m;
            m.pattern = Pattern::Repeat;
            m.first = static_cast<int>(i);
            m.last = static_cast<int>(i + bestSpan - 1);
            // The block's guesses come from a full estimate of the block, times the number of
            // repeats: "ab" estimated, times 4 for "abababab".
            const double base
                = PasswordStrength::estimate(s.sliced(i, bestBase).toString(), known, referenceYear).guesses;
            m.guesses = base * static_cast<double>(bestSpan / bestBase);
            out.push_back(m);
            // Scanning resumes after the repeat, so repeats never overlap.
            i += bestSpan;
        }
    }

    // Runs with one step between characters (abc, 2468, 987): the first character's guessability, doubled
    // when it runs down, times the length.
    void findSequences(QStringView s, std::vector<Match>& out)
    {
        auto add = [&](qsizetype i, qsizetype j, int delta) {
            // Kept only for steps of 1 to 5 either way, and a two-character run only with a step
            // of 1.
            if (!(j - i > 1 || std::abs(delta) == 1) || delta == 0 || std::abs(delta) > 5) {
                return;
            }
            const QStringView token = s.sliced(i, j - i + 1);
            const bool digits = std::all_of(token.begin(), token.end(), isDigit);
            const bool lower = std::all_of(token.begin(), token.end(), isLower);
            const bool upper = std::all_of(token.begin(), token.end(), isUpper);
            // A run must be all digits, all small letters or all capitals.
            if (!digits && !lower && !upper) {
                return;
            }
            const QChar start = token.front();
            double base = digits ? 10 : 26;
            // A run starting at an end of the alphabet or at 0, 1 or 9 is an easy start: base 4
            // instead of 10 or 26.
            if (QStringView(u"aAzZ019").contains(start)) {
                base = 4;
            }
            Match m;
            m.pattern = Pattern::Sequence;
            m.first = static_cast<int>(i);
            m.last = static_cast<int>(j);
            m.digits = digits;
            // "abcd" gives 4 × 1 × 4 = 16; "9753" runs down from 9: 4 × 2 × 4 = 32.
            m.guesses = base * (delta > 0 ? 1 : 2) * static_cast<double>(token.size());
            out.push_back(m);
        };
        if (s.size() < 2) {
            return;
        }
        qsizetype i = 0;
        // Runs are cut where the step changes, the shared character starting the next run: in
        // "abcx", "abc" is a run and "cx" is dropped for its large step.
        int last = s[1].unicode() - s[0].unicode();
        for (qsizetype k = 2; k < s.size(); ++k) {
            const int delta = s[k].unicode() - s[k - 1].unicode();
            if (delta != last) {
                add(i, k - 1, last);
                i = k - 1;
                last = delta;
            }
        }
        // The last run is added after the loop.
        add(i, s.size() - 1, last);
    }

    // --- Numbers: years, dates, mobile numbers ---------------------------------------------------------------

    int number(QStringView digits)
    {
        // Callers pass digits only.
        int n = 0;
        for (const QChar c : digits) {
            n = n * 10 + (c.unicode() - u'0');
        }
        return n;
    }

    double yearSpace(int year, int referenceYear)
    {
        // At least 20, so a year close to the reference year still costs twenty: 35 years away
        // gives 35, 5 years away gives 20.
        return std::max(std::abs(year - referenceYear), 20);
    }

    bool isDate(int year, int month, int day)
    {
        // Only years 1900 to 2099 and real calendar dates count.
        return year >= 1900 && year <= 2099 && QDate(year, month, day).isValid();
    }

    int fullYear(int twoDigits)
    {
        // 51 to 99 read as 19xx, 00 to 50 as 20xx.
        return twoDigits > 50 ? 1900 + twoDigits : 2000 + twoDigits;
    }

    // The guesses of a date written without separators, or 0 when `digits` is none: YYYYMMDD, YYMMDD and MMDD
    // first (how birthdays are written in China), then the orders with the year last. Months and days may
    // drop their leading zero after a four-digit year (199037).
    double dateGuesses(QStringView d, int referenceYear)
    {
        const qsizetype n = d.size();
        double best = 0;
        auto consider = [&](int year, int month, int day) {
            if (isDate(year, month, day)) {
                // 365 times the year space; the cheapest reading is kept.
                const double guesses = 365 * yearSpace(year, referenceYear);
                best = best == 0 ? guesses : std::min(best, guesses);
            }
        };
        if (n == 4) {
            // Four digits read as MMDD in the leap year 2000, so 0229 passes; any valid pair costs
            // 366.
            return QDate(2000, number(d.first(2)), number(d.last(2))).isValid() ? 366 : 0;
        }
        if (n == 6) {
            // Six digits read with a two-digit year as YYMMDD, MMDDYY and DDMMYY.
            consider(fullYear(number(d.first(2))), number(d.sliced(2, 2)), number(d.last(2)));
            consider(fullYear(number(d.last(2))), number(d.first(2)), number(d.sliced(2, 2)));
            consider(fullYear(number(d.last(2))), number(d.sliced(2, 2)), number(d.first(2)));
        }
        if (n >= 6 && n <= 8) {
            // A four-digit year first or last, the month and day taking 1 or 2 digits each.
            for (const bool yearFirst : { true, false }) {
                // The digits beside a four-digit year split into month and day of 1 or 2 digits
                // each. "199037": year 1990, "37" splits into 3 and 7, giving 1990-03-07; the
                // year-last reading takes 9037 and fails.
                const QStringView rest = yearFirst ? d.sliced(4) : d.first(n - 4);
                const int year = number(yearFirst ? d.first(4) : d.last(4));
                for (qsizetype split = 1; split < rest.size(); ++split) {
                    if (split > 2 || rest.size() - split > 2) {
                        continue;
                    }
                    const int a = number(rest.first(split));
                    const int b = number(rest.sliced(split));
                    consider(year, a, b);
                    if (!yearFirst) {
                        // With the year last, both month-day orders are tried.
                        consider(year, b, a);
                    }
                }
            }
        }
        return best;
    }

    void findNumbers(QStringView s, int referenceYear, std::vector<Match>& out)
    {
        const qsizetype n = s.size();
        // Every digit position starts a search, not only the start of a run, so dates inside
        // longer runs of digits are found.
        for (qsizetype i = 0; i < n; ++i) {
            if (!isDigit(s[i])) {
                continue;
            }
            qsizetype run = i;
            while (run < n && isDigit(s[run])) {
                ++run;
            }
            // Years and dates within the run of digits from i.
            for (qsizetype length = 4; length <= 8 && i + length <= run; ++length) {
                const QStringView digits = s.sliced(i, length);
                Match m;
                m.first = static_cast<int>(i);
                m.last = static_cast<int>(i + length - 1);
                // A four-digit 19xx or 20xx is reported as a year, and the same digits are also
                // tried as MMDD.
                if (length == 4 && (digits.startsWith(u"19") || digits.startsWith(u"20"))) {
                    m.pattern = Pattern::Year;
                    m.guesses = yearSpace(number(digits), referenceYear);
                    out.push_back(m);
                }
                if (const double guesses = dateGuesses(digits, referenceYear); guesses > 0) {
                    m.pattern = Pattern::Date;
                    m.guesses = guesses;
                    out.push_back(m);
                }
            }
            // A mainland mobile number: 1, then 3 to 9, then nine digits.
            if (i + 11 <= run && s[i] == u'1' && s[i + 1] >= u'3') {
                Match m;
                m.pattern = Pattern::Mobile;
                m.first = static_cast<int>(i);
                m.last = static_cast<int>(i + 10);
                m.guesses = 7e9;
                out.push_back(m);
            }
        }
        // Dates with separators: 1990-3-7, 7.3.1990, 90/03/07 (the same separator twice).
        static const QString separators = QStringLiteral(" /\\_.-");
        for (qsizetype i = 0; i < n; ++i) {
            auto digitsAt = [&](qsizetype at, int most) {
                qsizetype end = at;
                while (end < n && end - at < most && isDigit(s[end])) {
                    ++end;
                }
                return end - at;
            };
            // Only the start of a run of digits can begin a separated date.
            if (i > 0 && isDigit(s[i - 1])) {
                continue;
            }
            const qsizetype a = digitsAt(i, 4);
            // The first group has 1 to 4 digits; a longer run puts a digit where the separator
            // must be, so it is skipped.
            if (a == 0 || i + a >= n || !separators.contains(s[i + a])) {
                continue;
            }
            const QChar separator = s[i + a];
            const qsizetype b = digitsAt(i + a + 1, 2);
            const qsizetype second = i + a + 1 + b;
            if (b == 0 || second >= n || s[second] != separator) {
                continue;
            }
            const qsizetype c = digitsAt(second + 1, 4);
            // The third group must end the digits: a fifth digit after four rules the date out.
            if (c == 0 || (second + 1 + c < n && isDigit(s[second + 1 + c]))) {
                continue;
            }
            const int x = number(s.sliced(i, a));
            const int y = number(s.sliced(i + a + 1, b));
            const int z = number(s.sliced(second + 1, c));
            double best = 0;
            auto consider = [&](int year, int month, int day) {
                if (isDate(year, month, day)) {
                    // Four times what the same date would cost without separators.
                    const double guesses = 365 * yearSpace(year, referenceYear) * 4;
                    best = best == 0 ? guesses : std::min(best, guesses);
                }
            };
            // Year first when the first group has 4 or 2 digits; year last, in both month-day
            // orders, when the third has 4 or 2 and the first at most 2. "7.3.1990" tries
            // 1990-03-07 and 1990-07-03.
            if (a == 4 || a == 2) {
                consider(a == 4 ? x : fullYear(x), y, z);
            }
            if ((c == 4 || c == 2) && a <= 2) {
                consider(c == 4 ? z : fullYear(z), y, x);
                consider(c == 4 ? z : fullYear(z), x, y);
            }
            if (best > 0) {
                Match m;
                m.pattern = Pattern::Date;
                m.first = static_cast<int>(i);
                m.last = static_cast<int>(second + c);
                m.guesses = best;
                out.push_back(m);
            }
        }
    }
} // namespace

std::vector<PasswordMatch> PasswordPatterns::find(
    QStringView password, const QList<PasswordStrength::KnownWord>& known, int referenceYear)
{
    std::vector<Match> matches;
    // Word searches run on the lowercase password and on it reversed; capitals are priced from the
    // original.
    const QString lower = password.toString().toLower();
    QString backwards = lower;
    std::reverse(backwards.begin(), backwards.end());
    QStringList knownLower;
    for (const PasswordStrength::KnownWord& word : known) {
        knownLower.append(word.text.toLower());
    }

    std::vector<PasswordWords::Found> found;
    // Every finder appends to the same list; matches may overlap and none is filtered here.
    findWords(password, lower, false, false, known, knownLower, matches, found);
    findWords(password, backwards, true, false, known, knownLower, matches, found);
    // Look-alike readings are searched forward only.
    for (const QString& reading : leetReadings(lower)) {
        findWords(password, reading, false, true, known, knownLower, matches, found);
    }
    // The typing keyboard counts shifted keys; the number pad has none.
    findKeyboardWalks(password, typingKeyboard(), true, matches);
    findKeyboardWalks(password, numberPad(), false, matches);
    // Each repeat runs a full estimate of its block, known words included.
    findRepeats(password, known, referenceYear, matches);
    findSequences(password, matches);
    findNumbers(password, referenceYear, matches);
    return matches;
}
