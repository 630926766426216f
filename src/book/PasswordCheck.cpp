#include "book/PasswordCheck.h"

#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "core/Gbk.h"

#include <QHash>
#include <QStringList>

#include <zxcvbn.h>

#include <vector>

namespace
{
    // A record's own texts that a password may be made of.
    constexpr int kUserWordColumns[] = { 2, 3, 5, 6, 7, 8 };
    // Rows named in a "same password" reason; more are counted.
    constexpr qsizetype kRowsNamed = 5;

    QByteArray utf8(const Text& gbk)
    {
        return Gbk::decode(gbk).toUtf8();
    }
} // namespace

double PasswordCheck::estimateBits(const Text& password, const QList<Text>& userWords)
{
    const QByteArray typed = utf8(password);
    std::vector<QByteArray> words;
    words.reserve(static_cast<size_t>(userWords.size()));
    std::vector<const char*> dictionary;
    for (const Text& word : userWords) {
        if (!word.isEmpty()) {
            words.push_back(utf8(word));
            dictionary.push_back(words.back().constData());
        }
    }
    dictionary.push_back(nullptr);
    return ZxcvbnMatch(typed.constData(), dictionary.data(), nullptr);
}

QList<PasswordCheck::Finding> PasswordCheck::check(const RecordTableModel& table, const QList<Text>* hiddenPasswords)
{
    const int rows = table.recordRowCount();
    const auto passwordOf = [&](int row) {
        if (hiddenPasswords && row <= hiddenPasswords->size()) {
            return QByteArrayView(hiddenPasswords->at(row - 1));
        }
        return table.cellView(row, RecordBook::PasswordColumn);
    };

    QHash<QByteArrayView, QList<int>> rowsByPassword;
    for (int row = 1; row <= rows; ++row) {
        const QByteArrayView password = passwordOf(row);
        if (!password.isEmpty()) {
            rowsByPassword[password].append(row);
        }
    }

    QList<Finding> findings;
    for (int row = 1; row <= rows; ++row) {
        Finding finding;
        finding.row = row;
        const QByteArrayView password = passwordOf(row);
        finding.empty = password.isEmpty();
        if (!finding.empty) {
            const QList<int>& same = rowsByPassword[password];
            if (same.size() > 1) {
                finding.sameRows = same;
            }
            QList<Text> words;
            for (const int column : kUserWordColumns) {
                words.append(table.cellText(row, column));
            }
            finding.weak = estimateBits(password.toByteArray(), words) < WeakBelowBits;
        }
        if (finding.empty || !finding.sameRows.isEmpty() || finding.weak) {
            findings.append(finding);
        }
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
