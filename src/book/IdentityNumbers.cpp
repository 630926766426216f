// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/IdentityNumbers.h"

#include <QStringList>

#include <algorithm>

namespace
{
    bool isDigit(char c)
    {
        return c >= '0' && c <= '9';
    }

    bool allDigits(QByteArrayView text)
    {
        return std::all_of(text.cbegin(), text.cend(), isDigit);
    }

    int number(QByteArrayView digits)
    {
        int n = 0;
        for (const char c : digits) {
            n = n * 10 + (c - '0');
        }
        return n;
    }
} // namespace

char IdentityNumbers::checkCharacter(QByteArrayView first17)
{
    static constexpr int weights[17] = { 7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2 };
    int sum = 0;
    for (qsizetype i = 0; i < 17 && i < first17.size(); ++i) {
        sum += (first17[i] - '0') * weights[i];
    }
    return "10X98765432"[sum % 11];
}

QString IdentityNumbers::idCardProblem(QByteArrayView cell, QDate today)
{
    if (cell.isEmpty()) {
        return {};
    }
    // A small x is how many people type the check character; it is read as X.
    const char last = cell.size() == 18 ? cell.back() : '\0';
    const bool lastOk = isDigit(last) || last == 'X' || last == 'x';
    if (cell.size() != 18 || !allDigits(cell.first(17)) || !lastOk) {
        return QStringLiteral("身份证号应为18位数字（末位可为X）");
    }
    QStringList problems;
    const QDate born(number(cell.sliced(6, 4)), number(cell.sliced(10, 2)), number(cell.sliced(12, 2)));
    if (!born.isValid() || born > today) {
        problems.append(QStringLiteral("出生日期无效"));
    }
    if (checkCharacter(cell.first(17)) != (last == 'x' ? 'X' : last)) {
        problems.append(QStringLiteral("身份证号校验位不符"));
    }
    return problems.join(QStringLiteral("；"));
}

QString IdentityNumbers::mobileProblem(QByteArrayView cell)
{
    if (cell.isEmpty() || (cell.size() == 11 && cell.front() == '1' && allDigits(cell))) {
        return {};
    }
    return QStringLiteral("手机号应为以1开头的11位数字");
}
