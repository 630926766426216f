// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/PasswordWords.h"

#include <QHash>
#include <QSet>

#include <array>
#include <cstdint>

namespace
{
    // Words hold a to z and 0 to 9.
    constexpr int kAlphabet = 36;

    // Maps a character to its place in the trie's 36 slots: 'a' to 'z' give 0 to 25 and '0' to '9'
    // give 26 to 35, so 'c' gives 2 and '7' gives 33. Anything else, uppercase letters included,
    // gives -1.
    int letterIndex(char16_t c)
    {
        if (c >= u'a' && c <= u'z') {
            return c - u'a';
        }
        if (c >= u'0' && c <= u'9') {
            return 26 + (c - u'0');
        }
        return -1;
    }

    // A trie of every listed word: from a place of the password it walks one character a step, so all the words
    // starting there are found in one pass, without a hash per substring.
    class WordTrie
    {
    public:
        // A child slot of 0 means no edge. This works because node 0 is the root and no edge ever
        // leads back to it.
        struct Node {
            std::array<std::int32_t, kAlphabet> next {};
            std::int32_t rank = 0; // 0: no word ends here
            PasswordWords::List list = PasswordWords::List::English;
        };

        // The root is created here, so node 0 exists before any insert or lookup.
        WordTrie() { m_nodes.emplace_back(); }

        // A word with any character outside the alphabet is not stored. Its prefix nodes may
        // already have been added, but no node is marked as its end.
        void insert(std::string_view word, int rank, PasswordWords::List list)
        {
            std::size_t node = 0;
            for (const char c : word) {
                const int index = letterIndex(static_cast<char16_t>(c));
                if (index < 0) {
                    return;
                }
                if (m_nodes[node].next[index] == 0) {
                    m_nodes[node].next[index] = static_cast<std::int32_t>(m_nodes.size());
                    m_nodes.emplace_back();
                }
                node = static_cast<std::size_t>(m_nodes[node].next[index]);
            }
            Node& end = m_nodes[node];
            // If a word is stored more than once, the lowest rank is kept. On an equal rank the
            // first list inserted keeps the word.
            if (end.rank == 0 || rank < end.rank) {
                end.rank = rank;
                end.list = list;
            }
        }

        // Stops at the first character outside the alphabet or with no edge. Every word end passed
        // on the way is appended, so shorter words come first. For example, if "pass" and
        // "password" are both listed, scanning "password1" from 0 appends ends 4 and 8.
        void findAt(QStringView text, int begin, std::vector<PasswordWords::Found>& found) const
        {
            std::size_t node = 0;
            for (int i = begin; i < text.size(); ++i) {
                const int index = letterIndex(text[i].unicode());
                if (index < 0 || m_nodes[node].next[index] == 0) {
                    return;
                }
                node = static_cast<std::size_t>(m_nodes[node].next[index]);
                if (m_nodes[node].rank > 0) {
                    // The end is i + 1, one past the last matched character.
                    found.push_back({ i + 1, m_nodes[node].rank, m_nodes[node].list });
                }
            }
        }

    private:
        std::vector<Node> m_nodes;
    };

    // Splits on spaces and newlines only. Runs of separators, and separators at either end,
    // produce no empty words.
    template <typename Each> void forEachWord(std::string_view text, Each each)
    {
        std::size_t at = 0;
        while (at < text.size()) {
            while (at < text.size() && (text[at] == ' ' || text[at] == '\n')) {
                ++at;
            }
            std::size_t end = at;
            while (end < text.size() && text[end] != ' ' && text[end] != '\n') {
                ++end;
            }
            if (end > at) {
                each(text.substr(at, end - at));
            }
            at = end;
        }
    }

    // Built once on first use as a function-local static. Ranks restart at 1 for each list and
    // follow the order that words() gives, which has duplicates removed.
    const WordTrie& trie()
    {
        static const WordTrie words = [] {
            WordTrie built;
            for (int l = 0; l < PasswordWords::ListCount; ++l) {
                const auto list = static_cast<PasswordWords::List>(l);
                int rank = 0;
                for (const QString& word : PasswordWords::words(list)) {
                    built.insert(word.toStdString(), ++rank, list);
                }
            }
            return built;
        }();
        return words;
    }
} // namespace

void PasswordWords::findAt(QStringView text, int begin, std::vector<Found>& found)
{
    trie().findAt(text, begin, found);
}

// The seen set keeps only the first occurrence of each word, so a word's place here is its rank.
QStringList PasswordWords::words(List list)
{
    QStringList all;
    QSet<QString> seen;
    forEachWord(listText(list), [&](std::string_view word) {
        const QString typed = QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size()));
        if (!seen.contains(typed)) {
            seen.insert(typed);
            all.append(typed);
        }
    });
    return all;
}

QStringList PasswordWords::namePinyin(const QString& name)
{
    // The character text is read as a non-ASCII character followed by its run of lowercase
    // letters, which is its reading. Other ASCII characters are skipped. A character with no
    // letters after it gets an empty reading, which is later treated as unknown.
    static const QHash<QChar, QString> readings = [] {
        QHash<QChar, QString> table;
        const QStringView text = nameCharacters();
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].unicode() < 128) {
                continue;
            }
            qsizetype end = i + 1;
            while (end < text.size() && text[end] >= u'a' && text[end] <= u'z') {
                ++end;
            }
            // The first reading given is the surname's (曾 zeng, 单 shan...).
            if (!table.contains(text[i])) {
                table.insert(text[i], text.sliced(i + 1, end - i - 1).toString());
            }
            // Jumps to the last letter of the reading, so that the loop's ++i lands on the next
            // character.
            i = end - 1;
        }
        return table;
    }();

    const QString trimmed = name.simplified();
    if (trimmed.isEmpty()) {
        return {};
    }
    bool latin = true;
    for (const QChar c : trimmed) {
        latin = latin && c.unicode() < 128;
    }
    // simplified() has already collapsed whitespace, so "Zhang  Wei" becomes "zhangwei".
    if (latin) {
        QString joined = trimmed.toLower();
        joined.remove(u' ');
        return { joined };
    }
    // Compound surnames are two characters.
    static const QStringList compound { QStringLiteral("欧阳"), QStringLiteral("司马"), QStringLiteral("诸葛"),
        QStringLiteral("上官") };
    const int surnameLength = compound.contains(trimmed.left(2)) ? 2 : 1;
    QString surname;
    QString given;
    QString initials;
    bool whole = true;
    // An unknown character is left out and stops the whole-name forms from being made. Each known
    // reading goes to the surname or the given name by the character's position, and its first
    // letter goes to the initials.
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QString reading = readings.value(trimmed[i]);
        if (reading.isEmpty()) {
            whole = false;
            continue;
        }
        (i < surnameLength ? surname : given) += reading;
        initials += reading.front();
    }
    QStringList words;
    // If 张 reads zhang and 伟 reads wei, then 张伟 gives zhangwei, weizhang, zw, zhang, wei. A
    // one-character name gives only the surname.
    if (whole && !given.isEmpty()) {
        words << surname + given << given + surname << initials;
    }
    for (const QString& part : { surname, given }) {
        if (!part.isEmpty() && !words.contains(part)) {
            words << part;
        }
    }
    return words;
}
