// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>

// Numbers that cannot be right: a resident identity number (GB 11643: 17 digits, the birth date YYYYMMDD at
// positions 7 to 14, and a check digit) and a mainland mobile number (11 digits starting with 1). The book marks
// such cells and says why; it never refuses them, since old records may hold anything. Empty cells are fine.
class IdentityNumbers
{
public:
    // Why the ID-card cell cannot be right: "身份证号应为18位数字（末位可为X）", "出生日期无效" (not a real date,
    // or after `today`), "身份证号校验位不符", joined by "；"; empty when it can be right or is empty.
    static QString idCardProblem(QByteArrayView cell, QDate today);
    static QString idCardProblem(QByteArrayView cell) { return idCardProblem(cell, QDate::currentDate()); }
    // "手机号应为以1开头的11位数字", or empty.
    static QString mobileProblem(QByteArrayView cell);
    // The check character of an identity number's first 17 digits: "10X98765432"[sum of digit × weight mod 11].
    static char checkCharacter(QByteArrayView first17);
};
