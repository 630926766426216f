// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "book/PasswordStrength.h"
#include "core/Text.h"

#include <QHash>
#include <QList>
#include <QString>

class RecordTableModel;

// The password check: which rows have an empty password, one that another row uses too, or one that
// PasswordStrength finds weak, counting the row's own texts as words an attacker knows. It reads the passwords
// and writes nothing; what it reports names rows, never a password. A long table is checked a slice at a time
// (checkNext): first every row is grouped by password, then each is estimated, which takes microseconds a row.
class PasswordCheck
{
public:
    struct Finding {
        int row = 0; // 1-based
        bool empty = false;
        // Every row with this password, this one included, in order, when there are two or more; the rows of
        // one password share one list.
        QList<int> sameRows;
        bool weak = false;
        // Why it is weak and how soon it falls, in the user's words; empty when it is not.
        QStringList weakReasons;
        QString timeToGuess;
    };

    // The table must outlive the check.
    explicit PasswordCheck(const RecordTableModel& table);

    int rowCount() const { return m_rowCount; }
    int checkedCount() const { return m_next - 1; }
    bool isDone() const { return m_next > m_rowCount; }
    // Works on up to `rows` more rows (while grouping, GroupingSpeedUp times as many); gives those checked with
    // a finding, in row order.
    QList<Finding> checkNext(int rows);
    // Every row at once.
    static QList<Finding> checkAll(const RecordTableModel& table);

    // The texts of row `row` that a password may be built from, each with what to say when it is: the account,
    // the phone, the e-mail and its name part, the ID-card number with the birth date in it and its last six
    // digits, the name as typed and in pinyin, the category.
    static QList<PasswordStrength::KnownWord> knownWords(const RecordTableModel& table, int row);
    // What is wrong with the row's password, in the user's words: "密码为空", "与第 3、5 行相同" (the first few
    // rows and the count when there are many), "弱密码：只有数字，几秒内可被猜中"; joined by "；".
    static QString describe(const Finding& finding);

private:
    // Grouping a row costs about this much less than estimating its password.
    static constexpr int GroupingSpeedUp = 64;

    Text passwordOf(int row) const;

    const RecordTableModel& m_table;
    QHash<Text, QList<int>> m_rowsByPassword;
    int m_rowCount = 0;
    int m_grouped = 0; // rows grouped by password so far
    int m_next = 1; // the next row to check, once all are grouped
    int m_year; // dates in passwords are judged from this year
};
