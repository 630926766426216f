// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <string_view>
#include <vector>

// The word lists of the password check and a lookup of every listed word that starts at a place of a password.
// Words are lowercase letters and digits; a word's rank is its place in its list (1 = guessed first). A word in
// several lists counts with its lowest rank.
class PasswordWords
{
public:
    enum class List : unsigned char {
        CommonPassword,
        NumberWord,
        PinyinWord,
        FullName,
        Surname,
        GivenName,
        English,
        Syllable,
    };
    static constexpr int ListCount = 8;

    struct Found {
        int end = 0; // one past the word's last character
        int rank = 0;
        List list = List::English;
    };

    // Every listed word that starts at `begin` of `text` (lowercase), shortest first, appended to `found`.
    static void findAt(QStringView text, int begin, std::vector<Found>& found);
    // The words of a list in rank order, as typed.
    static QStringList words(List list);

    // A Chinese name in pinyin, as a password may hold it: whole ("zhangwei"), given name and surname
    // ("weizhang"), surname, given name, initials ("zw"). Characters without a known reading are left out;
    // a name in Latin letters is taken as it is (lowercase, no blanks). Empty for nothing known.
    static QStringList namePinyin(const QString& name);

private:
    static std::string_view listText(List list);
    static QStringView nameCharacters();
};
