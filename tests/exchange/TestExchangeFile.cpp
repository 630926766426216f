#include "book/RecordBook.h"
#include "exchange/ExchangeFile.h"
#include "exchange/ExchangeFormat.h"
#include "ui/RecordTableModel.h"

#include "support/FaultyDisk.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace
{
    QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    void writeAll(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    void addRows(RecordTableModel& model, int count)
    {
        for (int i = 0; i < count; ++i) {
            const QByteArray tag = "r" + QByteArray::number(model.recordRowCount() + 1);
            RecordBook::appendRecord(model,
                { tag + "a", tag + "b", tag + "c", tag + "d", tag + "e", tag + "f", tag + "g", tag + "h" }, nullptr);
        }
        model.flushDeferred();
    }
} // namespace

class TestExchangeFile : public QObject
{
    Q_OBJECT
private slots:
    void exportWritesEightItemsPerRow()
    {
        QTemporaryDir dir;
        RecordTableModel model;
        const QString path = dir.filePath("out.txt");
        QVERIFY(ExchangeFile::exportTable(path, model));
        QCOMPARE(readAll(path), QByteArray());

        addRows(model, 1);
        model.setCellText(1, 3, "");
        model.setCellText(1, 5, "\xd5\xcb\xba\xc5"); // 账号
        QVERIFY(ExchangeFile::exportTable(path, model));
        QCOMPARE(readAll(path), QByteArray("r1a----r1c--\xd5\xcb\xba\xc5--r1e--r1f--r1g--r1h--"));
    }

    // The export copies short cells in fixed-size steps that may read on into the row, and writes
    // a block of rows at a time: every cell length at every column, rows over several blocks and a
    // row larger than a block give the bytes of the plain text builder.
    void exportMatchesBuiltText()
    {
        QRandomGenerator random(77);
        QVector<ExchangeFormat::Row> rows(3000);
        for (int r = 0; r < rows.size(); ++r) {
            for (int item = 0; item < ExchangeFormat::itemsPerRow; ++item) {
                // Lengths 0 to 40 in turn at each column, then random ones.
                const int length = r < 41 ? (r + item) % 41 : random.bounded(0, 41);
                QByteArray cell(length, 'a');
                for (char& c : cell) {
                    c = char('a' + random.bounded(26));
                }
                rows[r][size_t(item)] = cell;
            }
        }
        rows[1500][3] = QByteArray(700000, 'z');
        rows[1501][7] = QByteArray(70000, 'y');
        RecordTableModel model;
        for (const ExchangeFormat::Row& row : rows) {
            RecordBook::appendRecord(model, row, nullptr);
        }
        model.flushDeferred();
        // Cells rewritten after the append sit in buffers of their own.
        model.setCellText(7, 9, "");
        rows[6][7] = "";
        model.setCellText(8, 2, "x");
        rows[7][0] = "x";

        QTemporaryDir dir;
        const QString path = dir.filePath("out.txt");
        QVERIFY(ExchangeFile::exportTable(path, model));
        QCOMPARE(readAll(path), ExchangeFormat::build(rows));
    }

    void exportToUnwritablePlaceFailsAndKeepsOldFile()
    {
        QTemporaryDir dir;
        RecordTableModel model;
        addRows(model, 2);
        QVERIFY(!ExchangeFile::exportTable(dir.filePath("no-such-folder/out.txt"), model));
        // A folder where the file should be: refused, the folder untouched.
        QVERIFY(QDir(dir.path()).mkdir("taken.txt"));
        QVERIFY(!ExchangeFile::exportTable(dir.filePath("taken.txt"), model));
        QVERIFY(QFileInfo(dir.filePath("taken.txt")).isDir());
    }

    // A disk that fills up during the export: refused with a reason, the old file as it was and no
    // temporary file left.
    void exportToFullDiskFailsAndKeepsOldFile()
    {
        QTemporaryDir dir;
        const SmallDisk disk(dir.path());
        if (!disk.ok()) {
            QSKIP("mounting a small tmpfs needs root and permission to mount");
        }
        const QString path = dir.filePath("out.txt");
        writeAll(path, "old--");
        RecordTableModel model;
        addRows(model, 20000); // about 1.5 MB of text for a disk of 256 KiB
        QString error;
        QVERIFY(!ExchangeFile::exportTable(path, model, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(path), QByteArray("old--"));
        QCOMPARE(
            QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({ "out.txt" }));
    }

    void importAppendsWholeRows_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("existing");
        QTest::addColumn<int>("added");
        QTest::newRow("empty file") << QByteArray() << 0 << 0;
        QTest::newRow("seven items") << QByteArray("1--2--3--4--5--6--7--") << 0 << 0;
        QTest::newRow("one row") << QByteArray("1--2--3--4--5--6--7--8--") << 0 << 1;
        QTest::newRow("one row and three items") << QByteArray("1--2--3--4--5--6--7--8--a--b--c--") << 0 << 1;
        QTest::newRow("last item without separator") << QByteArray("1--2--3--4--5--6--7--8") << 0 << 1;
        QTest::newRow("row and an unfinished one without separator")
            << QByteArray("1--2--3--4--5--6--7--8--1--2--3--4--5--6--7") << 0 << 1;
        QTest::newRow("after five rows") << QByteArray("1--2--3--4--5--6--7--8--1--2--3--4--5--6--7--8--") << 5 << 2;
        QTest::newRow("zero byte ends the text") << QByteArray("1--2--3--4--5--6--7--8--\0"
                                                               "1--2--3--4--5--6--7--8--",
            48) << 0 << 1;
    }
    void importAppendsWholeRows()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, existing);
        QFETCH(int, added);
        QTemporaryDir dir;
        writeAll(dir.filePath("in.txt"), file);
        RecordTableModel model;
        addRows(model, existing);
        QList<Text> hidden;
        QVERIFY(ExchangeFile::importInto(dir.filePath("in.txt"), model, hidden, false));
        QCOMPARE(model.recordRowCount(), existing + added);
        for (int r = existing + 1; r <= existing + added; ++r) {
            QCOMPARE(model.cellText(r, 1), QByteArray::number(r));
            QCOMPARE(model.cellText(r, 2), QByteArray("1"));
            QCOMPARE(model.cellText(r, 9), QByteArray("8"));
            QCOMPARE(model.cellText(r, 10), RecordBook::buttonCaption());
        }
        if (existing > 0) {
            QCOMPARE(model.cellText(existing, 2), "r" + QByteArray::number(existing) + "a");
        }
    }

    void importInHidingMode_data()
    {
        QTest::addColumn<int>("existing");
        QTest::addColumn<QList<Text>>("list");
        QTest::newRow("into an empty table the list starts again") << 0 << QList<Text> { "p1", "p2" };
        QTest::newRow("into a non-empty table the list grows") << 1 << QList<Text> { "old", "p1", "p2" };
    }
    void importInHidingMode()
    {
        QFETCH(int, existing);
        QFETCH(QList<Text>, list);
        QTemporaryDir dir;
        writeAll(dir.filePath("in.txt"), "a--b--p1--d--e--f--g--h--a--b--p2--d--e--f--g--h--");
        RecordTableModel model;
        addRows(model, existing);
        QList<Text> hidden { "old" };
        QVERIFY(ExchangeFile::importInto(dir.filePath("in.txt"), model, hidden, true));
        QCOMPARE(hidden, list);
        QCOMPARE(model.cellText(existing + 2, 4), RecordBook::passwordMask());
    }

    void unreadableFileChangesNothing()
    {
        QTemporaryDir dir;
        RecordTableModel model;
        addRows(model, 2);
        QList<Text> hidden { "kept" };
        QVERIFY(!ExchangeFile::importInto(dir.filePath("missing.txt"), model, hidden, true));
        QVERIFY(!ExchangeFile::importInto(dir.path(), model, hidden, true)); // a folder
        QCOMPARE(model.recordRowCount(), 2);
        QCOMPARE(hidden, QList<Text> { "kept" });
    }

    // Files larger than the importer's read size give exactly the rows of the whole text's split,
    // whatever falls on the boundaries: separators, lead bytes, a row longer than a read.
    void largeFilesImportAsTheirSplit_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("withHugeItem");
        QTest::newRow("seed 1") << 1u << false;
        QTest::newRow("seed 2, huge item") << 2u << true;
        QTest::newRow("seed 3") << 3u << false;
    }
    void largeFilesImportAsTheirSplit()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, withHugeItem);
        QRandomGenerator random(seed);
        const QList<QByteArray> pieces { "-", "--", "---", "a", "bc", "\xd5\xcb", "\x81-", "\xff", "x--y", " " };
        QByteArray text;
        while (text.size() < 3 * 1024 * 1024) {
            text += pieces.at(random.bounded(pieces.size()));
            if (withHugeItem && text.size() > 1500000 && text.size() < 1500100) {
                text += QByteArray(1300000, 'h') + "--";
            }
        }
        QTemporaryDir dir;
        writeAll(dir.filePath("big.txt"), text);
        const QList<Text> items = ExchangeFormat::split(text);
        const qsizetype rows = ExchangeFormat::wholeRows(items.size());
        QVERIFY(rows > 1000);

        RecordTableModel model;
        addRows(model, 1);
        QList<Text> hidden;
        QVERIFY(ExchangeFile::importInto(dir.filePath("big.txt"), model, hidden, true));
        QCOMPARE(model.recordRowCount(), rows + 1);
        QCOMPARE(hidden.size(), rows);
        for (qsizetype k = 0; k < rows; ++k) {
            const int r = static_cast<int>(k) + 2;
            for (int c = 2; c <= 9; ++c) {
                const Text expected = items.at(k * 8 + c - 2);
                const Text actual = c == 4 ? hidden.at(k) : model.cellText(r, c);
                if (actual != expected) {
                    QFAIL(qPrintable(QStringLiteral("row %1 column %2 differs").arg(r).arg(c)));
                }
            }
        }
    }

    // Whatever row position a read boundary falls on, the rows come out as in the whole text: a
    // padding from 0 to a row's length moves every boundary through all positions of the row.
    void readBoundariesFallAnywhereInARow()
    {
        QTemporaryDir dir;
        const QByteArray row = "\xd5\xcb-1234--a-b-cde--12345678--\x81-xyzw--abcdefgh--12-45678--abcdefgh--abcdef-h--";
        QByteArray body;
        while (body.size() < 1100000) {
            body += row;
        }
        for (qsizetype padding = 0; padding < row.size(); ++padding) {
            const QByteArray text = QByteArray(padding, 'p') + "--" + body;
            writeAll(dir.filePath("rows.txt"), text);
            const QList<Text> items = ExchangeFormat::split(text);
            RecordTableModel model;
            QList<Text> hidden;
            QVERIFY(ExchangeFile::importInto(dir.filePath("rows.txt"), model, hidden, false));
            QCOMPARE(model.recordRowCount(), ExchangeFormat::wholeRows(items.size()));
            for (int r = 1; r <= model.recordRowCount(); ++r) {
                for (int c = 2; c <= 9; ++c) {
                    if (model.cellText(r, c) != items.at((r - 1) * 8 + c - 2)) {
                        QFAIL(qPrintable(
                            QStringLiteral("padding %1: row %2 column %3 differs").arg(padding).arg(r).arg(c)));
                    }
                }
            }
        }
    }

    // Cells without "--" and not ending in "-" come back byte for byte.
    void roundTripThroughAFile()
    {
        QTemporaryDir dir;
        RecordTableModel model;
        addRows(model, 3);
        model.setCellText(2, 4, QByteArray(300, 'x'));
        model.setCellText(2, 6, "");
        model.setCellText(3, 2, "-starts with hyphen");
        model.setCellText(3, 8, "\xc4\xe3\xba\xc3\x81\x2d"); // a double-byte character whose second byte is "-"
        const QString path = dir.filePath("round.txt");
        QVERIFY(ExchangeFile::exportTable(path, model));
        RecordTableModel back;
        QList<Text> hidden;
        QVERIFY(ExchangeFile::importInto(path, back, hidden, false));
        QCOMPARE(back.recordRowCount(), 3);
        for (int r = 1; r <= 3; ++r) {
            for (int c = 1; c <= 10; ++c) {
                QCOMPARE(back.cellText(r, c), model.cellText(r, c));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestExchangeFile)
#include "TestExchangeFile.moc"
