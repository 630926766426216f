// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/IdentityNumbers.h"
#include "book/RecordTableModel.h"
#include "core/Gbk.h"

#include <QTest>

namespace
{
    // The four expected messages are compared word for word with what idCardProblem and
    // mobileProblem return, so a change to those texts must be made here as well.
    const QString kFormat = QStringLiteral("身份证号应为18位数字（末位可为X）");
    const QString kDate = QStringLiteral("出生日期无效");
    const QString kCheck = QStringLiteral("身份证号校验位不符");
    const QString kMobile = QStringLiteral("手机号应为以1开头的11位数字");
} // namespace

class TestIdentityNumbers : public QObject
{
    Q_OBJECT
private slots:
    // Each row pairs a cell with the exact problem text expected. An empty problem means the cell
    // passes, and an empty cell passes too, so blank cells are never marked.
    void idCard_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("problem");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("valid, X") << "11010519491231002X"
                                  << "";
        QTest::newRow("valid, small x") << "11010519491231002x"
                                        << "";
        QTest::newRow("valid, digit") << "440524188001010014"
                                      << "";
        QTest::newRow("valid, 29 February 2000") << "110105200002291235"
                                                 << "";
        // The birth date here is the reference day passed in idCard, so a birth on that very day
        // is accepted and only a later one is refused.
        QTest::newRow("born today") << "320102202612140003"
                                    << "";
        // Length and date are fine here, so only the check character fails.
        QTest::newRow("wrong check digit") << "110105194912310021" << kCheck;
        QTest::newRow("X for a digit") << "44052418800101001X" << kCheck;
        QTest::newRow("30 February") << "110105199002301231" << kDate;
        QTest::newRow("29 February 1900") << "110105190002291239" << kDate;
        // A bad month gives both problems, date first, joined by a full-width semicolon. The check
        // character is still tested when the date fails.
        QTest::newRow("month 13") << "110105199013011234" << kDate + "；" + kCheck;
        QTest::newRow("born in the future") << "110105203001011231" << kDate;
        QTest::newRow("17 characters") << "11010519491231002" << kFormat;
        QTest::newRow("19 characters") << "11010519491231002X1" << kFormat;
        // The shorter older form is refused. Only the 18-character form passes the format test.
        QTest::newRow("15-digit old number") << "110105491231002" << kFormat;
        QTest::newRow("X inside") << "1101051949123100X2" << kFormat;
        // Input is not trimmed, so one trailing blank makes the format wrong.
        QTest::newRow("blank at the end") << "11010519491231002X " << kFormat;
        // Only ASCII digits count. Full-width digits fail the format test.
        QTest::newRow("full-width digits") << "１１０１０５１９４９１２３１００２Ｘ" << kFormat;
        QTest::newRow("chinese") << "无" << kFormat;
    }
    void idCard()
    {
        QFETCH(QString, cell);
        QFETCH(QString, problem);
        // The fixed reference day keeps the "born today" and "born in the future" rows true on
        // whatever day the test runs.
        QCOMPARE(IdentityNumbers::idCardProblem(Gbk::encode(cell), QDate(2026, 12, 14)), problem);
    }

    void checkCharacterFollowsTheStandard()
    {
        QCOMPARE(IdentityNumbers::checkCharacter("11010519491231002"), 'X');
        QCOMPARE(IdentityNumbers::checkCharacter("44052418800101001"), '4');
        // With seventeen zeros the weighted sum is 0, and remainder 0 gives '1', not '0'. The
        // character is looked up by remainder, not the remainder itself.
        QCOMPARE(IdentityNumbers::checkCharacter("00000000000000000"), '1');
    }

    void mobile_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("problem");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("valid") << "13800138000"
                               << "";
        // A second digit of 9 passes just as 3 does.
        QTest::newRow("valid, 19x") << "19912345678"
                                    << "";
        QTest::newRow("starts with 2") << "23800138000" << kMobile;
        QTest::newRow("10 digits") << "1380013800" << kMobile;
        QTest::newRow("12 digits") << "138001380001" << kMobile;
        QTest::newRow("with blanks") << "138 0013 8000" << kMobile;
        QTest::newRow("with country code") << "+8613800138000" << kMobile;
        QTest::newRow("a letter") << "1380013800a" << kMobile;
        QTest::newRow("full-width digits") << "１３８００１３８０００" << kMobile;
    }
    void mobile()
    {
        QFETCH(QString, cell);
        QFETCH(QString, problem);
        QCOMPARE(IdentityNumbers::mobileProblem(Gbk::encode(cell)), problem);
    }

    // The model gives a checked column's problem as the cell's tip and accessible description; other
    // columns and fine cells give none.
    void modelTellsTheProblem()
    {
        RecordTableModel model;
        // setCellCheck and setCellText take 1-based columns, while QModelIndex is 0-based. So
        // column 5 is read below as index column 4, and model row 1 as index row 0.
        for (int c = 1; c <= RecordTableModel::CellCount; ++c) {
            model.addColumn(100, QString::number(c), RecordTableModel::ColumnKind::Editable);
        }
        // Only column 5 is checked. Column 6 gets the same bad text and must show no problem.
        model.setCellCheck(5, &IdentityNumbers::mobileProblem);
        model.appendRow();
        model.appendRow();
        model.setCellText(1, 5, "12345");
        model.setCellText(1, 6, "12345");
        model.setCellText(2, 5, "13800138000");
        // Both roles must carry the same text, so the problem reaches a mouse user and a screen
        // reader alike.
        for (const int role : { int(Qt::ToolTipRole), int(Qt::AccessibleDescriptionRole) }) {
            QCOMPARE(model.index(0, 4).data(role).toString(), kMobile);
            QVERIFY(!model.index(0, 5).data(role).isValid());
            QVERIFY(!model.index(1, 4).data(role).isValid());
        }
        // Marked, never refused or changed.
        QCOMPARE(model.cellText(1, 5), QByteArray("12345"));
    }
};

QTEST_MAIN(TestIdentityNumbers)
#include "TestIdentityNumbers.moc"
