// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/PasswordCheck.h"

#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "core/Gbk.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace
{
    // A record's own texts that a password may be made of.
    constexpr int kUserWordColumns[] = { 2, 3, 5, 6, 7, 8 };
    // Rows named in a "same password" reason; more are counted.
    constexpr qsizetype kRowsNamed = 5;
} // namespace

PasswordCheck::PasswordCheck(const RecordTableModel& table, const QList<Text>* hiddenPasswords)
    : m_table(table)
    , m_hiddenPasswords(hiddenPasswords)
    , m_rowCount(table.recordRowCount())
{
}

Text PasswordCheck::passwordOf(int row) const
{
    if (m_hiddenPasswords && row <= m_hiddenPasswords->size()) {
        return m_hiddenPasswords->at(row - 1);
    }
    return m_table.cellText(row, RecordBook::PasswordColumn);
}

QList<PasswordCheck::Finding> PasswordCheck::checkNext(int rows)
{
    rows = std::max(rows, 1);
    // Every row's group must be known before the first row can be told "the same as".
    if (m_grouped < m_rowCount) {
        for (const int last = std::min(m_rowCount, m_grouped + rows * GroupingSpeedUp); m_grouped < last;) {
            ++m_grouped;
            const Text password = passwordOf(m_grouped);
            if (!password.isEmpty()) {
                m_rowsByPassword[password].append(m_grouped);
            }
        }
        return {};
    }
    QList<Finding> findings;
    for (const int last = std::min(m_rowCount, m_next + rows - 1); m_next <= last; ++m_next) {
        Finding finding;
        finding.row = m_next;
        const Text password = passwordOf(m_next);
        finding.empty = password.isEmpty();
        if (!finding.empty) {
            const QList<int> same = m_rowsByPassword.value(password);
            if (same.size() > 1) {
                finding.sameRows = same;
            }
            QList<Text> words;
            for (const int column : kUserWordColumns) {
                words.append(m_table.cellText(m_next, column));
            }
            finding.weak = estimateBits(password, words) < WeakBelowBits;
        }
        if (finding.empty || !finding.sameRows.isEmpty() || finding.weak) {
            findings.append(finding);
        }
    }
    return findings;
}

QList<PasswordCheck::Finding> PasswordCheck::checkAll(const RecordTableModel& table, const QList<Text>* hiddenPasswords)
{
    PasswordCheck check(table, hiddenPasswords);
    QList<Finding> findings;
    while (!check.isDone()) {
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
            if (row != finding.row && named.size() < kRowsNamed) {
                named.append(QString::number(row));
            }
        }
        const qsizetype others = finding.sameRows.size() - 1;
        reasons.append(others > named.size()
                ? QStringLiteral("与第 %1 行等 %2 行相同").arg(named.join(QStringLiteral("、"))).arg(others)
                : QStringLiteral("与第 %1 行相同").arg(named.join(QStringLiteral("、"))));
    }
    if (finding.weak) {
        reasons.append(QStringLiteral("弱密码"));
    }
    return reasons.join(QStringLiteral("；"));
}
