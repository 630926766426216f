// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Text.h"

#include <QHash>
#include <QList>
#include <QString>

class RecordTableModel;

// The password check: which rows have an empty password, one that another row uses too, or one that zxcvbn
// estimates below WeakBelowBits. It reads the passwords and writes nothing; what it reports names rows, never a
// password. A long table is checked a slice at a time (checkNext): first every row is grouped by password, then
// each is estimated, which takes tens of microseconds a row.
class PasswordCheck
{
public:
    // zxcvbn's estimate in bits (log2 of the guesses needed) under which a password counts as weak: about a
    // trillion guesses, hours for an offline attack on a fast hash.
    static constexpr double WeakBelowBits = 40.0;

    struct Finding {
        int row = 0; // 1-based
        bool empty = false;
        // Every row with this password, this one included, in order, when there are two or more; the rows of
        // one password share one list.
        QList<int> sameRows;
        bool weak = false;
    };

    // In hiding mode the real passwords are `hiddenPasswords` (item i for row i); a row without an item is read
    // from its cell. The table and the list must outlive the check.
    PasswordCheck(const RecordTableModel& table, const QList<Text>* hiddenPasswords);

    int rowCount() const { return m_rowCount; }
    int checkedCount() const { return m_next - 1; }
    bool isDone() const { return m_next > m_rowCount; }
    // Works on up to `rows` more rows (while grouping, GroupingSpeedUp times as many); gives those checked with
    // a finding, in row order.
    QList<Finding> checkNext(int rows);
    // Every row at once.
    static QList<Finding> checkAll(const RecordTableModel& table, const QList<Text>* hiddenPasswords);

    // zxcvbn's estimate of the password (GBK bytes), in bits. `userWords` are texts of the same record (its
    // account, category, phone, name...) that make a password guessable when it is built from them.
    static double estimateBits(const Text& password, const QList<Text>& userWords = {});
    // False in a build without zxcvbn: no password is then found weak.
    static bool estimatesStrength();
    // What is wrong with the row's password, in the user's words: "密码为空", "与第 3、5 行相同" (the first few
    // rows and the count when there are many), "弱密码"; joined by "；".
    static QString describe(const Finding& finding);

private:
    // Grouping a row costs about this much less than estimating its password.
    static constexpr int GroupingSpeedUp = 64;

    Text passwordOf(int row) const;

    const RecordTableModel& m_table;
    const QList<Text>* m_hiddenPasswords;
    QHash<Text, QList<int>> m_rowsByPassword;
    int m_rowCount = 0;
    int m_grouped = 0; // rows grouped by password so far
    int m_next = 1; // the next row to check, once all are grouped
};
