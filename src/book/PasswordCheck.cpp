// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/PasswordCheck.h"

#include "book/PasswordWords.h"
#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "core/Gbk.h"

#include <QDate>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace
{
    // Rows named in a "same password" reason; more are counted.
    constexpr qsizetype kRowsNamed = 5;

    // Column numbers of the row's other texts; the mobile, ID-card and password columns come from
    // RecordBook.
    constexpr int kCategoryColumn = 2;
    constexpr int kAccountColumn = 3;
    constexpr int kEmailColumn = 6;
    constexpr int kNameColumn = 8;

    QString decoded(const Text& text)
    {
        // Most cells are ASCII: no converter for them.
        for (const char c : text) {
            // One GBK lead byte anywhere sends the whole cell through the GBK decoder, so a mixed
            // cell is read as a whole.
            if (Gbk::isLeadByte(c)) {
                return Gbk::decode(text);
            }
        }
        // Without a lead byte the bytes map one to one through Latin-1, which leaves ASCII text
        // unchanged.
        return QString::fromLatin1(text);
    }
} // namespace

QList<PasswordStrength::KnownWord> PasswordCheck::knownWords(const RecordTableModel& table, int row)
{
    QList<PasswordStrength::KnownWord> words;
    auto add = [&words](const QString& text, const QString& reason) {
        // Texts shorter than two characters are dropped, so empty cells and single characters
        // never become known words.
        if (text.size() >= 2) {
            words.append({ text, reason });
        }
    };
    const QString account = decoded(table.cellText(row, kAccountColumn));
    add(account, QStringLiteral("含有本行的账号"));
    add(decoded(table.cellText(row, RecordBook::MobileColumn)), QStringLiteral("含有本行的手机号"));
    const QString email = decoded(table.cellText(row, kEmailColumn));
    add(email, QStringLiteral("含有本行的邮箱"));
    // Only a cell with text before its first @ adds that part as a second word; a cell without @,
    // or one starting with it, adds just the whole text.
    if (const qsizetype at = email.indexOf(u'@'); at > 0) {
        add(email.left(at), QStringLiteral("含有本行的邮箱"));
    }
    const QString idCard = decoded(table.cellText(row, RecordBook::IdCardColumn));
    add(idCard, QStringLiteral("含有本行的身份证号"));
    // Only an 18-character number yields the birth date parts: characters 7 to 14 as YYYYMMDD,
    // then YYMMDD and MMDD. For 19900307 that adds "19900307", "900307" and "0307".
    if (idCard.size() == 18) {
        const QString born = idCard.mid(6, 8);
        add(born, QStringLiteral("含有本行身份证上的生日"));
        add(born.mid(2), QStringLiteral("含有本行身份证上的生日"));
        add(born.mid(4), QStringLiteral("含有本行身份证上的生日"));
        add(idCard.right(6), QStringLiteral("含有本行的身份证号"));
    }
    const QString name = decoded(table.cellText(row, kNameColumn));
    add(name, QStringLiteral("含有本行的姓名"));
    for (const QString& pinyin : PasswordWords::namePinyin(name)) {
        add(pinyin, QStringLiteral("含有本行姓名的拼音"));
    }
    // Order counts: the pattern finder rates a known word by its index plus one, so the account is
    // the cheapest guess and the category the dearest.
    add(decoded(table.cellText(row, kCategoryColumn)), QStringLiteral("含有本行的账号类别"));
    return words;
}

// The row count and year are taken once here; rows added later, or a year that changes, are not
// seen by this check.
PasswordCheck::PasswordCheck(const RecordTableModel& table)
    : m_table(table)
    , m_rowCount(table.recordRowCount())
    , m_year(QDate::currentDate().year())
{
}

Text PasswordCheck::passwordOf(int row) const
{
    return m_table.cellText(row, RecordBook::PasswordColumn);
}

QList<PasswordCheck::Finding> PasswordCheck::checkNext(int rows)
{
    // At least one row per call, so every call moves the check forward and a loop over checkNext
    // ends.
    rows = std::max(rows, 1);
    // Every row's group must be known before the first row can be told "the same as".
    if (m_grouped < m_rowCount) {
        // Grouping goes GroupingSpeedUp times further per call than checking: with rows = 10, up
        // to 640 rows are grouped.
        for (const int last = std::min(m_rowCount, m_grouped + rows * GroupingSpeedUp); m_grouped < last;) {
            ++m_grouped;
            const Text password = passwordOf(m_grouped);
            // Empty passwords are left out of the groups, so rows with no password are never
            // reported as the same as each other.
            if (!password.isEmpty()) {
                m_rowsByPassword[password].append(m_grouped);
            }
        }
        // A call that groups returns nothing, even when it grouped the last row; checking starts
        // with the next call.
        return {};
    }
    QList<Finding> findings;
    // Checks rows m_next to m_next + rows − 1, capped at the row count: from row 1 with rows = 10,
    // rows 1 to 10; m_next then stays past the last row checked.
    for (const int last = std::min(m_rowCount, m_next + rows - 1); m_next <= last; ++m_next) {
        Finding finding;
        finding.row = m_next;
        const Text password = passwordOf(m_next);
        finding.empty = password.isEmpty();
        if (!finding.empty) {
            // Every row of a group receives the same list, which holds its own row too.
            const QList<int> same = m_rowsByPassword.value(password);
            if (same.size() > 1) {
                finding.sameRows = same;
            }
            const PasswordStrength::Estimate estimate
                = PasswordStrength::estimate(decoded(password), knownWords(m_table, m_next), m_year);
            finding.weak = estimate.isWeak();
            if (finding.weak) {
                finding.weakReasons = estimate.reasons;
                finding.timeToGuess = PasswordStrength::timeToGuess(estimate.guesses);
            }
        }
        // Rows with nothing to report are left out of the result.
        if (finding.empty || !finding.sameRows.isEmpty() || finding.weak) {
            findings.append(finding);
        }
    }
    return findings;
}

QList<PasswordCheck::Finding> PasswordCheck::checkAll(const RecordTableModel& table)
{
    PasswordCheck check(table);
    QList<Finding> findings;
    while (!check.isDone()) {
        // Asking for all rows groups every row in the first call and checks every row in the
        // second; an empty table is done at once and gives no findings.
        findings += check.checkNext(check.rowCount());
    }
    return findings;
}

QString PasswordCheck::describe(const Finding& finding)
{
    QStringList reasons;
    if (finding.empty) {
        reasons.append(QStringLiteral("密码为空"));
    }
    if (!finding.sameRows.isEmpty()) {
        QStringList named;
        for (const int row : finding.sameRows) {
            // The row itself is never named, and at most kRowsNamed others are.
            if (row != finding.row && named.size() < kRowsNamed) {
                named.append(QString::number(row));
            }
        }
        // For sameRows {2, 4, 5, 7, 9, 11, 12} and row 4: others is 6 and rows 2, 5, 7, 9 and 11
        // are named, so the longer wording with the count 6 is used; with at most five others the
        // short wording names them all.
        const qsizetype others = finding.sameRows.size() - 1;
        reasons.append(others > named.size()
                ? QStringLiteral("与第 %1 行等 %2 行相同").arg(named.join(QStringLiteral("、"))).arg(others)
                : QStringLiteral("与第 %1 行相同").arg(named.join(QStringLiteral("、"))));
    }
    if (finding.weak) {
        QStringList why = finding.weakReasons;
        // The time to guess always comes after the reasons.
        why.append(finding.timeToGuess);
        reasons.append(QStringLiteral("弱密码：") + why.join(QStringLiteral("，")));
    }
    return reasons.join(QStringLiteral("；"));
}
