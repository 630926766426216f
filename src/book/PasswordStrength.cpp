// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/PasswordStrength.h"

#include "book/PasswordPatterns.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
    using Pattern = PasswordMatch::Pattern;
    using List = PasswordWords::List;

    // Each further part of a password costs the attacker at least this factor more: they cannot try every
    // way of joining many small parts.
    constexpr double kGrowthPerPart = 1e4;
    // A part shorter than the password is never guessed in fewer than these.
    constexpr double kSingleCharacterGuesses = 10;
    // A part longer than one character but shorter than the password is raised to this count; a
    // random run of one character costs at least 11, one more than a one-character match at its
    // floor, so the match wins where the two would tie.
    constexpr double kPartGuesses = 50;

    // n!, 10^n and kGrowthPerPart^n for n up to MaxJudged, worked out once: the cover needs them for every
    // candidate part.
    struct Powers {
        // Entry n holds n!, 10^n and kGrowthPerPart^n. The two spare slots past MaxJudged keep
        // every index the cover uses in range, since those indices are at most the password
        // length. At n = 65, 10^65 and 1e4^65 = 1e260 still stay below the largest double.
        std::array<double, PasswordStrength::MaxJudged + 2> factorial {};
        std::array<double, PasswordStrength::MaxJudged + 2> ten {};
        std::array<double, PasswordStrength::MaxJudged + 2> growth {};
        Powers()
        {
            factorial[0] = ten[0] = growth[0] = 1;
            for (std::size_t n = 1; n < factorial.size(); ++n) {
                factorial[n] = factorial[n - 1] * static_cast<double>(n);
                ten[n] = ten[n - 1] * 10;
                growth[n] = growth[n - 1] * kGrowthPerPart;
            }
        }
    };
    // Built once when the program starts, and shared read-only by every Cover.
    const Powers kPowers;

    // The cheapest cover of the password by its matches and by runs of random characters between them,
    // where a cover of l parts costs l! × (the product of the parts' guesses) + kGrowthPerPart^(l-1).
    class Cover
    {
    public:
        // One part of the chosen cover: first and last are inclusive character indices, and match
        // indexes the matches vector.
        struct Part {
            int first = 0;
            int last = 0;
            int match = -1; // -1: random characters
        };

        // The table fills row by row. Row k holds, for each part count l, the cheapest cover found
        // so far of characters 0..k. Each update at k reads only rows before k, so a row is final
        // once its loop ends, and parts() can later trace back through it.
        Cover(int length, const std::vector<PasswordMatch>& matches)
            : m_n(length)
            , m_matches(matches)
            , m_best(static_cast<std::size_t>(m_n * (m_n + 1)))
        {
            // The matches by their last character.
            std::vector<int> byLast(matches.size());
            for (std::size_t m = 0; m < matches.size(); ++m) {
                byLast[m] = static_cast<int>(m);
            }
            // Sorting by last character lets the loop below hand each match to the row of its last
            // character in one forward pass.
            std::sort(byLast.begin(), byLast.end(), [&matches](int a, int b) {
                return matches[static_cast<std::size_t>(a)].last < matches[static_cast<std::size_t>(b)].last;
            });
            auto next = byLast.cbegin();
            for (int k = 0; k < m_n; ++k) {
                for (; next != byLast.cend() && matches[static_cast<std::size_t>(*next)].last == k; ++next) {
                    const int m = *next;
                    const int first = matches[static_cast<std::size_t>(m)].first;
                    if (first == 0) {
                        update(first, k, m, 1);
                        continue;
                    }
                    // The match extends every part count l that the prefix before it reached,
                    // giving a cover of l + 1 parts. A prefix of `first` characters has at most
                    // `first` parts.
                    for (int l = 1; l <= first; ++l) {
                        if (entry(first - 1, l).used) {
                            update(first, k, m, l + 1);
                        }
                    }
                }
                // Random characters from i to k, after anything but random characters.
                update(0, k, -1, 1);
                // Only covers whose last part is a match are extended. Two random runs side by
                // side would be one longer run, and that run is already tried as a part of its
                // own.
                for (int i = 1; i <= k; ++i) {
                    for (int l = 1; l <= i; ++l) {
                        const Entry& before = entry(i - 1, l);
                        if (before.used && before.match >= 0) {
                            update(i, k, -1, l + 1);
                        }
                    }
                }
            }
        }

        // An empty password costs one guess; otherwise the cost is the cheapest total over all
        // part counts in the last row.
        double guesses() const { return m_n == 0 ? 1 : entry(m_n - 1, bestLength()).g; }

        std::vector<Part> parts() const
        {
            std::vector<Part> parts;
            if (m_n == 0) {
                return parts;
            }
            // Walks back from the last character. Each entry names the first character of its last
            // part. The cover before that part is the entry one row earlier with one part fewer,
            // which no later update has changed.
            int l = bestLength();
            for (int k = m_n - 1; k >= 0; --l) {
                const Entry& e = entry(k, l);
                parts.insert(parts.begin(), { e.first, k, e.match });
                k = e.first - 1;
            }
            return parts;
        }

    private:
        // first and match describe only the last part of this cover. product multiplies the
        // guesses of all its parts, so an extension multiplies in just one more part.
        struct Entry {
            bool used = false;
            int first = 0;
            int match = -1;
            double product = 1; // of the parts' guesses
            double g = 0;
        };

        // The best cover of the characters up to k by l parts.
        Entry& entry(int k, int l) { return m_best[static_cast<std::size_t>(k * (m_n + 1) + l)]; }
        const Entry& entry(int k, int l) const { return m_best[static_cast<std::size_t>(k * (m_n + 1) + l)]; }

        // Row m_n - 1 always holds a one-part cover, because update(0, k, -1, 1) either stores a
        // run of all characters or finds a cheaper one already there. So starting at 1 always ends
        // at a used entry.
        int bestLength() const
        {
            int best = 1;
            for (int l = 1; l <= m_n; ++l) {
                const Entry& e = entry(m_n - 1, l);
                if (e.used && (!entry(m_n - 1, best).used || e.g < entry(m_n - 1, best).g)) {
                    best = l;
                }
            }
            return best;
        }

        // A random run costs 10^length: a run of 3 costs 1000. A part spanning the whole password
        // keeps its own count, at least 1. A shorter match is raised to 10 or 50.
        double partGuesses(int first, int last, int match) const
        {
            const int length = last - first + 1;
            // Random characters: ten guesses a character, as the method counts them.
            const double guesses = match >= 0 ? m_matches[static_cast<std::size_t>(match)].guesses
                                              : std::max(kPowers.ten[static_cast<std::size_t>(length)],
                                                  length == 1 ? kSingleCharacterGuesses + 1 : kPartGuesses + 1);
            if (length == m_n) {
                return std::max(guesses, 1.0);
            }
            return std::max(guesses, length == 1 ? kSingleCharacterGuesses : kPartGuesses);
        }

        // Cost of a cover of l parts ending in this one is l! × product + kGrowthPerPart^(l-1).
        // Two parts of 50 each give 2 × 2500 + 10^4 = 15000, while one part of 1000 gives 1000 + 1
        // = 1001.
        void update(int first, int k, int match, int l)
        {
            // Keeps the part count inside the table's columns.
            if (l > m_n) {
                return;
            }
            double product = partGuesses(first, k, match);
            if (l > 1) {
                product *= entry(first - 1, l - 1).product;
            }
            const double g = kPowers.factorial[static_cast<std::size_t>(l)] * product
                + kPowers.growth[static_cast<std::size_t>(l - 1)];
            // A new cover is dropped when a cover in the same row with no more parts costs as much
            // or less. On a strict win it replaces entry l, and entries with more parts stay.
            for (int shorter = 1; shorter <= l; ++shorter) {
                const Entry& e = entry(k, shorter);
                if (e.used && e.g <= g) {
                    return;
                }
            }
            entry(k, l) = { true, first, match, product, g };
        }

        int m_n;
        // Held by reference, so the vector passed in must outlive the Cover. Both callers keep it
        // in scope for the Cover's whole use.
        const std::vector<PasswordMatch>& m_matches;
        std::vector<Entry> m_best;
    };

    // The three name lists share one reason, so the user sees one line whichever of them matched.
    // A whole password from the common list gets its own wording.
    QString wordReason(List list, bool whole)
    {
        const QString what = [list] {
            switch (list) {
            case List::CommonPassword:
                return QStringLiteral("最常用的密码");
            case List::NumberWord:
                return QStringLiteral("常见的数字谐音");
            case List::PinyinWord:
                return QStringLiteral("常见的拼音词");
            case List::FullName:
            case List::Surname:
            case List::GivenName:
                return QStringLiteral("常见的姓名拼音");
            case List::English:
                return QStringLiteral("常见的英文单词");
            case List::Syllable:
                return QStringLiteral("拼音音节");
            }
            // Reached only for a value outside the enumerators; addReason drops the empty text.
            return QString();
        }();
        if (list == List::CommonPassword && whole) {
            return QStringLiteral("是最常用的密码之一");
        }
        return (whole ? QStringLiteral("是") : QStringLiteral("含有")) + what;
    }

    QString reasonOf(const PasswordMatch& m, bool whole, const QList<PasswordStrength::KnownWord>& known)
    {
        const QString is = whole ? QStringLiteral("是") : QStringLiteral("含有");
        switch (m.pattern) {
        case Pattern::Word:
            return wordReason(m.list, whole);
        case Pattern::KnownWord:
            // m.known indexes the same list that was passed to PasswordPatterns::find.
            return known.at(m.known).reason;
        case Pattern::Keyboard:
            return is + QStringLiteral("键盘上连着的键");
        case Pattern::Repeat:
            return is + QStringLiteral("重复的字符");
        case Pattern::Sequence:
            return is + (m.digits ? QStringLiteral("连续的数字") : QStringLiteral("连续的字母"));
        case Pattern::Year:
            return is + QStringLiteral("一个年份");
        case Pattern::Date:
            return is + QStringLiteral("一个日期");
        case Pattern::Mobile:
            return whole ? QStringLiteral("是一个手机号") : QStringLiteral("含有手机号");
        }
        return {};
    }

    void addReason(QStringList& reasons, const QString& reason)
    {
        // Keeps the first-found order, which follows the parts' order in the password.
        if (!reason.isEmpty() && !reasons.contains(reason)) {
            reasons.append(reason);
        }
    }

    // The reasons of the parts of a cover of the password (`whole`) or of a part of it; `inCommon`: the cover
    // of a common password by the other patterns, which tells what made it common (1qaz2wsx: keys next to each
    // other), an English word in it telling nothing more.
    void addReasons(QStringList& reasons, const Cover& cover, const std::vector<PasswordMatch>& matches,
        const QList<PasswordStrength::KnownWord>& known, bool whole, bool inCommon)
    {
        const std::vector<Cover::Part> parts = cover.parts();
        for (const Cover::Part& part : parts) {
            // One character as a "word" (a, e, o) tells the user nothing.
            if (part.match < 0 || part.first == part.last) {
                continue;
            }
            const PasswordMatch& m = matches[static_cast<std::size_t>(part.match)];
            if (inCommon && m.pattern == Pattern::Word && m.list == List::English) {
                continue;
            }
            // The whole-password wording applies only when one part spans everything.
            addReason(reasons, reasonOf(m, whole && parts.size() == 1, known));
            if (m.pattern == Pattern::Word && m.list == List::CommonPassword && !inCommon) {
                // Treats the common password's span as a password of its own. It keeps the other
                // matches inside that span, shifted so the span starts at 0, and leaves out
                // common-password matches. With inCommon set, the recursion stops one level deep.
                std::vector<PasswordMatch> inside;
                for (const PasswordMatch& other : matches) {
                    const bool common = other.pattern == Pattern::Word && other.list == List::CommonPassword;
                    if (!common && other.first >= m.first && other.last <= m.last) {
                        inside.push_back(other);
                        inside.back().first -= m.first;
                        inside.back().last -= m.first;
                    }
                }
                addReasons(
                    reasons, Cover(m.last - m.first + 1, inside), inside, known, whole && parts.size() == 1, true);
            }
            if (m.leet) {
                addReason(reasons, QStringLiteral("把字母换成形近的数字或符号也能猜到"));
            }
            if (m.reversed) {
                addReason(reasons, QStringLiteral("倒过来写也能猜到"));
            }
        }
    }
} // namespace

PasswordStrength::Estimate PasswordStrength::estimate(const QString& password, const QList<KnownWord>& known)
{
    return estimate(password, known, QDate::currentDate().year());
}

PasswordStrength::Estimate PasswordStrength::estimate(
    const QString& password, const QList<KnownWord>& known, int referenceYear)
{
    const QString judged = password.left(MaxJudged);
    // Patterns are searched only in the judged prefix, and the cover's length is that prefix's
    // length.
    const std::vector<PasswordMatch> matches = PasswordPatterns::find(judged, known, referenceYear);
    const Cover cover(static_cast<int>(judged.size()), matches);

    Estimate estimate;
    // The rest as random characters, short of infinity.
    estimate.guesses = cover.guesses() * std::pow(10.0, std::min<qsizetype>(password.size() - judged.size(), 200));
    const std::vector<Cover::Part> parts = cover.parts();
    const bool digitsOnly
        = !judged.isEmpty() && std::all_of(judged.begin(), judged.end(), [](QChar c) { return c.isDigit(); });
    const bool oneMatch = parts.size() == 1 && parts.front().match >= 0;
    QStringList found;
    addReasons(found, cover, matches, known, true, false);
    // Digit-only reasons are added before the found ones, so they lead the list. An 11-digit
    // password that starts with 1 and has a second digit from 3 to 9 counts as a mobile number.
    if (digitsOnly && judged.size() == 11 && judged.startsWith(u'1') && judged[1] >= u'3') {
        // Told as a phone even when its digits are guessed by a shorter way (13812345678).
        if (!found.contains(QStringLiteral("含有本行的手机号"))) {
            estimate.reasons.append(QStringLiteral("是一个手机号"));
        }
    } else if (digitsOnly && !oneMatch) {
        estimate.reasons.append(QStringLiteral("只有数字"));
    }
    for (const QString& reason : found) {
        addReason(estimate.reasons, reason);
    }
    // Uses the full password's length. Because of this line, every weak result carries at least
    // one reason.
    if (estimate.isWeak() && (password.size() < 6 || estimate.reasons.isEmpty())) {
        estimate.reasons.append(QStringLiteral("太短"));
    }
    return estimate;
}

QString PasswordStrength::timeToGuess(double guesses)
{
    // At 1e4 guesses a second, fewer than 1e5 guesses is told as seconds. 3.6e8 guesses is 36000
    // s, told as about 10 hours.
    const double seconds = guesses / GuessesPerSecond;
    constexpr double minute = 60;
    constexpr double hour = 60 * minute;
    constexpr double day = 24 * hour;
    constexpr double year = 365 * day;
    auto about = [](double amount, const QString& unit) {
        return QStringLiteral("约 %1 %2可被猜中").arg(std::max(1.0, std::round(amount))).arg(unit);
    };
    if (seconds < 10) {
        return QStringLiteral("几秒内可被猜中");
    }
    if (seconds < minute) {
        return QStringLiteral("不到一分钟可被猜中");
    }
    // The half-unit margin keeps rounding from showing 60 minutes: 3569 s is 59.48 minutes, which
    // rounds to 59, and from 3570 s on, hours are used. The day line at 23.5 hours works the same
    // way.
    if (seconds < hour - minute / 2) {
        return about(seconds / minute, QStringLiteral("分钟"));
    }
    if (seconds < day - hour / 2) {
        return about(seconds / hour, QStringLiteral("小时"));
    }
    if (seconds < 30 * day) {
        return about(seconds / day, QStringLiteral("天"));
    }
    // Months are counted as 30 days, from 30 days up to 350 days.
    if (seconds < year - 15 * day) {
        return about(seconds / (30 * day), QStringLiteral("个月"));
    }
    // 100 years at this rate is about 3.15e13 guesses.
    if (seconds < 100 * year) {
        return about(seconds / year, QStringLiteral("年"));
    }
    if (seconds < 1000 * year) {
        return QStringLiteral("要数百年才能猜中");
    }
    return QStringLiteral("要上千年才能猜中");
}
