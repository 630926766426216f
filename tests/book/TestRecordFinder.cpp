// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/RecordFinder.h"
#include "book/RecordTableModel.h"
#include "core/Gbk.h"
#include "support/Gb18030.h"

#include <QRandomGenerator>
#include <QTest>

// Each test runs on bytes: every QString cell and needle is encoded with Gbk::encode before it
// reaches RecordFinder, as the finder would see it in the model.
class TestRecordFinder : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives a cell, a needle and whether contains() should find the needle in the cell.
    // ASCII letters match in either case. An empty needle or an empty cell never matches.
    void contains_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<bool>("found");
        QTest::newRow("ascii, same case") << "mail.example.com"
                                          << "example" << true;
        QTest::newRow("ascii, other case") << "Mail.Example.COM"
                                           << "eXaMpLe" << true;
        QTest::newRow("whole cell") << "abc"
                                    << "ABC" << true;
        QTest::newRow("at the end") << "abcdef"
                                    << "def" << true;
        QTest::newRow("longer than the cell") << "abc"
                                              << "abcd" << false;
        QTest::newRow("empty needle") << "abc"
                                      << "" << false;
        QTest::newRow("empty cell") << ""
                                    << "a" << false;
        QTest::newRow("chinese") << "我的游戏账号"
                                 << "游戏" << true;
        // The match begins at the second Q of the cell: "q" and "A" fold case, while the Chinese
        // bytes between them must match exactly.
        QTest::newRow("chinese, mixed with ascii") << "QQ邮箱abc"
                                                   << "q邮箱A" << true;
        QTest::newRow("chinese absent") << "我的游戏账号"
                                        << "邮箱" << false;
        // 啊丁 is B0 A1 B6 A1, and 《 is A1 B6: its bytes lie across the two characters.
        QTest::newRow("no match across characters") << "啊丁"
                                                    << "《" << false;
        // The same cell as the row above: a needle that starts on a character's first byte is
        // found.
        QTest::newRow("second character") << "啊丁"
                                          << "丁" << true;
        // 丄 is 81 41 in GBK: its trail byte is "A" and must not match a typed letter.
        QTest::newRow("trail byte is not a letter") << "丄"
                                                    << "a" << false;
        QTest::newRow("trail byte is not a letter, same case") << "丄"
                                                               << "A" << false;
        // Here the "A" stands on its own after the double-byte character, so the typed "a" finds
        // it. This is unlike the two rows above, where the same byte is a trail byte.
        QTest::newRow("letter after a double-byte character") << "丄A"
                                                              << "a" << true;
        // A character outside GBK takes four bytes in GB18030; it matches whole.
        QTest::newRow("four-byte character") << "x\U0001F600y"
                                             << "\U0001F600Y" << true;
        // Only the code point differs from the row above, so a four-byte character has to match
        // all four of its bytes.
        QTest::newRow("four-byte character absent") << "x\U0001F600y"
                                                    << "\U0001F601" << false;
    }
    // Both sides go through the same encoder, so each row checks the finder against the byte forms
    // the model stores. The macro is given cell and needle together, so it can skip the row on
    // either text.
    void contains()
    {
        QFETCH(QString, cell);
        QFETCH(QString, needle);
        QFETCH(bool, found);
        SKIP_FOUR_BYTE_FORMS_WITHOUT_GB18030(cell + needle);
        QCOMPARE(RecordFinder::contains(Gbk::encode(cell), Gbk::encode(needle)), found);
    }

    // Column 1 is the number, column 4 the password and column 10 the button, and matches there do
    // not count. For "SECRET", row 1 has it only in column 4 and is left out. Row 2 has it in
    // column 3 ("secretary") and row 3 in column 9, which gives { 2, 3 }. "open" is only in column
    // 10 and "4" only in column 1, so neither finds a row. For "a", rows 1 to 3 match in column 2
    // and row 4 has no text.
    void matchingRowsSkipPasswordNumberAndButton()
    {
        RecordTableModel table;
        // Every column is made Editable, so any skipped column is skipped by the finder itself and
        // not by the column's kind.
        for (int c = 1; c <= RecordTableModel::CellCount; ++c) {
            table.addColumn(50, QString::number(c), RecordTableModel::ColumnKind::Editable);
        }
        const QList<QStringList> rows = {
            { "1", "game", "neo", "secret", "", "", "", "", "", "open" },
            { "2", "mail", "secretary", "x", "", "", "", "", "", "open" },
            { "3", "bank", "", "", "", "", "", "", "https://secret.example", "open" },
            { "4", "", "", "", "", "", "", "", "", "open" },
        };
        for (const QStringList& texts : rows) {
            RecordTableModel::RowTexts cells;
            for (int c = 0; c < RecordTableModel::CellCount; ++c) {
                // RowTexts is indexed from 0, while the model and the finder count columns from 1.
                cells[static_cast<size_t>(c)] = Gbk::encode(texts.at(c));
            }
            table.appendRows({ cells });
        }
        QCOMPARE(RecordFinder::matchingRows(table, "SECRET"), (QList<int> { 2, 3 }));
        QCOMPARE(RecordFinder::matchingRows(table, "open"), QList<int>());
        QCOMPARE(RecordFinder::matchingRows(table, "4"), QList<int>());
        QCOMPARE(RecordFinder::matchingRows(table, ""), QList<int>());
        QCOMPARE(RecordFinder::matchingRows(table, "a"), (QList<int> { 1, 2, 3 }));
    }

    // Rows of bytes where letters stand as trail bytes, four-byte characters and half characters at a
    // cell's end: the whole-table search finds exactly the rows with a searched cell that contains() finds.
    void matchingRowsAgreeWithContains()
    {
        const QByteArray alphabet("aAb1-\x81\xb0\x41\x61\x30\x39\xfe", 12);
        // A fixed seed gives every run the same 2000 rows and 300 needles, so a failure can be
        // reproduced.
        QRandomGenerator random(24);
        RecordTableModel table;
        for (int r = 0; r < 2000; ++r) {
            RecordTableModel::RowTexts cells;
            for (Text& cell : cells) {
                // Lengths run from 0 to 5 bytes, so empty cells occur. A cell can also end halfway
                // through a double-byte character.
                const int length = random.bounded(6);
                for (int i = 0; i < length; ++i) {
                    cell.append(alphabet.at(random.bounded(alphabet.size())));
                }
            }
            table.appendRows({ cells });
        }
        for (int n = 0; n < 300; ++n) {
            Text needle;
            // Needles are 1 to 3 bytes long and never empty.
            const int length = random.bounded(1, 4);
            for (int i = 0; i < length; ++i) {
                needle.append(alphabet.at(random.bounded(alphabet.size())));
            }
            QList<int> expected;
            // The expected list is built row by row in ascending order. The break stops at the
            // first searched cell that matches, so each row appears at most once, which is the
            // form matchingRows() must return.
            for (int r = 1; r <= table.recordRowCount(); ++r) {
                for (int c = 1; c <= RecordTableModel::CellCount; ++c) {
                    if (RecordFinder::isSearched(c) && RecordFinder::contains(table.cellView(r, c), needle)) {
                        expected.append(r);
                        break;
                    }
                }
            }
            QCOMPARE(RecordFinder::matchingRows(table, needle), expected);
        }
    }
};

// The class is declared in this .cpp file, so its moc output is included below for Q_OBJECT to
// link.
QTEST_GUILESS_MAIN(TestRecordFinder)
#include "TestRecordFinder.moc"
