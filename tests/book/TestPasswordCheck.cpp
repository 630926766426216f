// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/PasswordCheck.h"
#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "core/Gbk.h"

#include <QSignalSpy>
#include <QTest>

namespace
{
    const QString kStrong = QStringLiteral("Kq7#vR2m!Lz9");
    const QString kStrongToo = QStringLiteral("p4$Wn8&Ty3@c");

    // A table of rows (category, account, password), built as the book builds it.
    struct Table {
        RecordTableModel model;
        explicit Table(const QList<QStringList>& rows)
        {
            for (int c = 0; c < RecordTableModel::CellCount; ++c) {
                model.addColumn(100, QString::number(c + 1), RecordTableModel::ColumnKind::Editable);
            }
            for (const QStringList& row : rows) {
                std::array<Text, RecordBook::FieldCount> fields;
                fields[0] = Gbk::encode(row.at(0));
                fields[1] = Gbk::encode(row.at(1));
                fields[2] = Gbk::encode(row.at(2));
                RecordBook::appendRecord(model, fields);
            }
            model.flushDeferred();
        }
    };

    QStringList described(const QList<PasswordCheck::Finding>& findings)
    {
        QStringList lines;
        for (const PasswordCheck::Finding& finding : findings) {
            lines.append(QStringLiteral("%1: %2").arg(finding.row).arg(PasswordCheck::describe(finding)));
        }
        return lines;
    }
} // namespace

class TestPasswordCheck : public QObject
{
    Q_OBJECT
private slots:
    void findsEmptyReusedAndWeakRows()
    {
        Table table({
            { "邮箱", "alice", kStrong },
            { "游戏", "bob", "" },
            { "论坛", "carol", "123456" },
            { "银行", "dave", kStrongToo },
            { "购物", "erin", kStrongToo },
            { "视频", "frank", "123456" },
            { "网盘", "grace", "" },
            { "社交", "liuyangfan", "liuyangfan2024" },
            { "音乐", "heidi", "liuyangfan2024" },
        });
        QSignalSpy changes(&table.model, &QAbstractItemModel::dataChanged);
        const QList<PasswordCheck::Finding> findings = PasswordCheck::checkAll(table.model);
        QCOMPARE(described(findings),
            QStringList({
                "2: 密码为空",
                "3: 与第 6 行相同；弱密码：是最常用的密码之一，是连续的数字，几秒内可被猜中",
                "4: 与第 5 行相同",
                "5: 与第 4 行相同",
                "6: 与第 3 行相同；弱密码：是最常用的密码之一，是连续的数字，几秒内可被猜中",
                "7: 密码为空", // empty passwords are not "the same" as each other
                // A name and a year: hours for whoever knows Chinese names; seconds once the row's own
                // account is the name.
                "8: 与第 9 行相同；弱密码：含有本行的账号，含有一个年份，几秒内可被猜中",
                "9: 与第 8 行相同；弱密码：含有常见的姓名拼音，含有一个年份，约 3 小时可被猜中",
            }));
        // Read only.
        QCOMPARE(changes.count(), 0);
        QCOMPARE(table.model.cellText(3, RecordBook::PasswordColumn), QByteArray("123456"));
    }

    // In hiding mode the cells show masks: the check reads the real passwords, and never takes the masks for one
    // reused password.
    void hidingModeChecksTheRealPasswords()
    {
        Table table({
            { "a", "alice", kStrong },
            { "b", "bob", "" },
            { "c", "carol", kStrong },
            { "d", "dave", kStrongToo },
        });
        RecordBook::setPasswordHiding(table.model, true);
        QCOMPARE(described(PasswordCheck::checkAll(table.model)),
            QStringList({ "1: 与第 3 行相同", "2: 密码为空", "3: 与第 1 行相同" }));
    }

    void manyRowsWithOnePasswordAreCounted()
    {
        QList<QStringList> rows;
        for (int i = 0; i < 9; ++i) {
            rows.append({ "x", QStringLiteral("user%1").arg(i), kStrong });
        }
        Table table(rows);
        const QList<PasswordCheck::Finding> findings = PasswordCheck::checkAll(table.model);
        QCOMPARE(findings.size(), 9);
        QCOMPARE(PasswordCheck::describe(findings.at(0)), QStringLiteral("与第 2、3、4、5、6 行等 8 行相同"));
        QCOMPARE(PasswordCheck::describe(findings.at(3)), QStringLiteral("与第 1、2、3、5、6 行等 8 行相同"));
        // One list for the nine rows, not nine.
        QVERIFY(findings.at(0).sameRows.isSharedWith(findings.at(8).sameRows));
    }

    // A check in slices, as the window runs it, finds what one pass finds.
    void slicesFindWhatOnePassFinds()
    {
        QList<QStringList> rows;
        for (int i = 0; i < 40; ++i) {
            const QString password = i % 3 == 0 ? QString() : (i % 5 == 0 ? kStrong : QStringLiteral("pw%1").arg(i));
            rows.append({ "x", QStringLiteral("user%1").arg(i), password });
        }
        Table table(rows);
        const QStringList whole = described(PasswordCheck::checkAll(table.model));
        PasswordCheck check(table.model);
        QCOMPARE(check.rowCount(), 40);
        // The rows are grouped first, and none is told about before all are.
        QVERIFY(check.checkNext(7).isEmpty());
        QCOMPARE(check.checkedCount(), 0);
        QList<PasswordCheck::Finding> sliced;
        while (!check.isDone()) {
            sliced += check.checkNext(7);
        }
        QCOMPARE(check.checkedCount(), 40);
        QCOMPARE(described(sliced), whole);
        QVERIFY(check.checkNext(7).isEmpty());
    }

    void emptyTableHasNoFindings()
    {
        Table table({});
        PasswordCheck check(table.model);
        QVERIFY(check.isDone());
        QVERIFY(check.checkNext(10).isEmpty());
    }
};

QTEST_MAIN(TestPasswordCheck)
#include "TestPasswordCheck.moc"
