// SPDX-License-Identifier: GPL-3.0-or-later
// The password check on a book of 100,000 rows, in the slices the check window runs: the processor time of the
// whole check, goal 2 s, against the same rows grouped by password only (the part of the check that needs no
// estimate). Prints one tab-separated line: figure, ms, baseline, baseline ms, ratio, goal, verdict.
#include "book/PasswordCheck.h"
#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "core/Gbk.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
    constexpr int kRows = 100000;
    constexpr int kRepetitions = 3;
    constexpr double kGoalMs = 2000;

    // Rows as people fill them: weak and strong passwords of every kind the check knows, accounts, phones,
    // e-mails, ID-card numbers and Chinese names.
    void fill(RecordTableModel& model)
    {
        for (int c = 0; c < RecordTableModel::CellCount; ++c) {
            model.addColumn(100, QStringLiteral("c"), RecordTableModel::ColumnKind::Editable);
        }
        QRandomGenerator random(8164);
        const QStringList kinds { "123456", "woaini1314", "zhangwei19900101", "qq123456", "1qaz2wsx", "5201314",
            "Tr0ub4dor&3", "liuyang2024", "P@ssw0rd", "iloveyou" };
        const QStringList names { "张伟", "王芳", "李娜", "刘洋", "陈静", "欧阳修", "赵丽颖" };
        const QByteArray letters = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!#$%&*";
        for (int i = 0; i < kRows; ++i) {
            std::array<Text, RecordBook::FieldCount> fields;
            fields[0] = Gbk::encode(QStringLiteral("邮箱"));
            fields[1] = QByteArray("user") + QByteArray::number(i);
            QByteArray password;
            switch (random.bounded(4)) {
            case 0: // random, 8 to 16 characters
                for (int n = random.bounded(8, 17); n > 0; --n) {
                    password.append(letters.at(random.bounded(letters.size())));
                }
                break;
            case 1: // a known weak one with a number
                password = kinds.at(random.bounded(kinds.size())).toLatin1() + QByteArray::number(random.bounded(100));
                break;
            case 2: // a birthday
                password = QByteArray::number(random.bounded(1950, 2010)) + QByteArray::number(random.bounded(10, 13))
                    + QByteArray::number(random.bounded(10, 29));
                break;
            default: // the row's phone, or a phone
                password = QByteArray("13") + QByteArray::number(random.bounded(100000000, 999999999));
                break;
            }
            fields[2] = password;
            fields[3] = QByteArray("13") + QByteArray::number(random.bounded(100000000, 999999999));
            fields[4] = fields[1] + "@example.com";
            fields[5] = "11010519491231002X";
            fields[6] = Gbk::encode(names.at(random.bounded(names.size())));
            fields[7] = "https://example.com/";
            RecordBook::appendRecord(model, fields);
        }
        model.flushDeferred();
    }

    double cpuMs()
    {
        return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
    }

    double median(std::vector<double> samples)
    {
        std::sort(samples.begin(), samples.end());
        return samples[samples.size() / 2];
    }
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    RecordTableModel model;
    fill(model);
    std::vector<double> check;
    std::vector<double> grouping;
    qsizetype findings = 0;
    for (int r = 0; r < kRepetitions; ++r) {
        double start = cpuMs();
        PasswordCheck whole(model);
        while (!whole.isDone()) {
            findings = whole.checkNext(32).size();
        }
        check.push_back(cpuMs() - start);

        start = cpuMs();
        PasswordCheck grouped(model);
        while (grouped.checkedCount() == 0 && !grouped.isDone()) {
            grouped.checkNext(32);
        }
        grouping.push_back(cpuMs() - start);
    }
    const double value = median(check);
    const double base = median(grouping);
    std::printf("password check, 100,000 rows (processor time)\t%.1f ms\tthe same rows grouped by password\t%.1f "
                "ms\t%.2fx\t<= %.0f ms\t%s\n",
        value, base, value / base, kGoalMs, value <= kGoalMs ? "pass" : "FAIL");
    return findings >= 0 ? 0 : 1;
}
