// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "exchange/ExchangeFile.h"
#include "exchange/ExchangeFormat.h"

#include "support/FaultyDisk.h"
#include "support/FileSystem.h"
#include "support/FreedMemory.h"
#include "support/PosixOnly.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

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
            RecordBook::appendRecord(
                model, { tag + "a", tag + "b", tag + "c", tag + "d", tag + "e", tag + "f", tag + "g", tag + "h" });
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

    // Files against the rows they give: each row as its eight items joined by "|".
    void importAppendsWholeRows_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("existing");
        QTest::addColumn<QByteArrayList>("rows");
        const QByteArray row = "1--2--3--4--5--6--7--8--";
        const QByteArray items = "1|2|3|4|5|6|7|8";
        const QByteArray hanzi = "\xd5\xcb"; // 账
        QTest::newRow("empty file") << QByteArray() << 0 << QByteArrayList();
        QTest::newRow("seven items") << QByteArray("1--2--3--4--5--6--7--") << 0 << QByteArrayList();
        QTest::newRow("one row") << row << 0 << QByteArrayList { items };
        QTest::newRow("one row and three items") << QByteArray(row + "a--b--c--") << 0 << QByteArrayList { items };
        QTest::newRow("last item without separator")
            << QByteArray("1--2--3--4--5--6--7--8") << 0 << QByteArrayList { items };
        QTest::newRow("a separator only") << QByteArray("--") << 0 << QByteArrayList();
        QTest::newRow("zero byte first") << QByteArray("\0abc", 4) << 0 << QByteArrayList();
        QTest::newRow("after five rows") << QByteArray(row + row) << 5 << QByteArrayList { items, items };
        QTest::newRow("empty items") << QByteArray(16, '-') << 0 << QByteArrayList { "|||||||" };
        QTest::newRow("odd hyphen runs") << QByteArray("a---b-----c--------x--") << 0
                                         << QByteArrayList { "a|-b||-c||||x" };
        QTest::newRow("lead bytes next to separators")
            << QByteArray(hanzi + "--\xb0--x--" + hanzi + "\xb0--y--z--w--v--u--t--") << 0
            << QByteArrayList { hanzi + "|\xb0--x|" + hanzi + "\xb0--y|z|w|v|u|t" };
        QTest::newRow("zero byte ends the text")
            << QByteArray(row + QByteArray(1, '\0') + row) << 0 << QByteArrayList { items };
        QTest::newRow("bytes that are no GBK kept") << QByteArray("\xff\x80--\x80\x7f--3--4--5--6--7--8--") << 0
                                                    << QByteArrayList { "\xff\x80|\x80\x7f|3|4|5|6|7|8" };
        QTest::newRow("UTF-8 with a mark")
            << QByteArray("\xEF\xBB\xBF" + QStringLiteral("账--2--3--4--5--6--7--8--").toUtf8()) << 0
            << QByteArrayList { hanzi + "|2|3|4|5|6|7|8" };
        QTest::newRow("UTF-16 LE with a mark")
            << QByteArray("\xFF\xFE" + QByteArray(reinterpret_cast<const char*>(u"账--2--3--4--5--6--7--8--"), 48)) << 0
            << QByteArrayList { hanzi + "|2|3|4|5|6|7|8" };
    }
    void importAppendsWholeRows()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, existing);
        QFETCH(QByteArrayList, rows);
        QTemporaryDir dir;
        writeAll(dir.filePath("in.txt"), file);
        RecordTableModel model;
        addRows(model, existing);
        QVERIFY(ExchangeFile::importInto(dir.filePath("in.txt"), model));
        QCOMPARE(model.recordRowCount(), existing + rows.size());
        for (int k = 0; k < rows.size(); ++k) {
            const int r = existing + 1 + k;
            QCOMPARE(model.cellText(r, 1), QByteArray::number(r));
            QByteArrayList cells;
            for (int c = 2; c <= 9; ++c) {
                cells.append(model.cellText(r, c));
            }
            QCOMPARE(cells.join('|'), rows.at(k));
        }
        if (existing > 0) {
            QCOMPARE(model.cellText(existing, 2), "r" + QByteArray::number(existing) + "a");
        }
    }

    void unreadableFileChangesNothing()
    {
        SKIP_WITHOUT_POSIX();
        QTemporaryDir dir;
        RecordTableModel model;
        addRows(model, 2);
        QString error;
        QVERIFY(!ExchangeFile::importInto(dir.filePath("missing.txt"), model, &error));
        QCOMPARE(error, QStringLiteral("导入失败：无法读取该文件"));
        // A folder, a FIFO (whose open would wait for a writer for good) or a device: refused at once.
        const QString fifo = dir.filePath("fifo.txt");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString device = dir.filePath("device.txt");
        QVERIFY(QFile::link("/dev/zero", device)); // a link the dialog hands over is followed
        ::alarm(60);
        for (const QString& path : { dir.path(), fifo, device }) {
            error.clear();
            QVERIFY(!ExchangeFile::importInto(path, model, &error));
            QCOMPARE(error, QStringLiteral("导入失败：不是普通文件"));
        }
        ::alarm(0);
        QCOMPARE(model.recordRowCount(), 2);
    }

    // A sparse file of 16 GiB that starts like a file of rows: refused by its size, before a byte is
    // read or a row added.
    void hugeFileIsRefusedBySize()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("huge.txt");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(256 * 1024, '-'));
            QVERIFY(f.resize(qint64(16) << 30));
        }
        RecordTableModel model;
        addRows(model, 1);
        QString error;
        QVERIFY(!ExchangeFile::importInto(path, model, &error));
        QCOMPARE(error, QStringLiteral("导入失败：文件太大（16384 MB，最大 256 MB）"));
        QCOMPARE(model.recordRowCount(), 1);

        // One byte over the limit is refused too; the limit itself is read.
        QVERIFY(QFile::resize(path, ExchangeFile::MaxImportBytes + 1));
        QVERIFY(!ExchangeFile::importInto(path, model, &error));
        QCOMPARE(error, QStringLiteral("导入失败：文件太大（257 MB，最大 256 MB）"));
    }

    // A file with text but no separator is no exchange file: the import says so and adds nothing.
    void fileWithoutSeparatorIsRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("digits") << QByteArray("12345678");
        QTest::newRow("one cell per line") << QByteArray("qq\r\nuser\r\npass\r\n");
        QTest::newRow("hyphens taken by a lead byte") << QByteArray("\xb0--x");
        QTest::newRow("separator after a zero byte") << QByteArray("abc\0--1--2--3--4--5--6--7--", 27);
    }
    void fileWithoutSeparatorIsRefused()
    {
        QFETCH(QByteArray, file);
        QTemporaryDir dir;
        writeAll(dir.filePath("in.txt"), file);
        RecordTableModel model;
        addRows(model, 2);
        QString error;
        QVERIFY(!ExchangeFile::importInto(dir.filePath("in.txt"), model, &error));
        QCOMPARE(error, QStringLiteral("导入失败：文件中没有找到分隔符“--”"));
        QCOMPARE(model.recordRowCount(), 2);
    }

    // In a file with a byte order mark a zero character is part of the text: refused, not cut there.
    void zeroCharacterInMarkedFileIsRefused()
    {
        QTemporaryDir dir;
        writeAll(dir.filePath("in.txt"),
            QByteArray("\xEF\xBB\xBF"
                       "a--b--\nsite\0hidden--",
                23));
        RecordTableModel model;
        QString error;
        QVERIFY(!ExchangeFile::importInto(dir.filePath("in.txt"), model, &error));
        QCOMPARE(error, QStringLiteral("导入失败：第 2 行含有空字符"));
        QCOMPARE(model.recordRowCount(), 0);
    }

    // 100 MB with no separator, then the rest of a row: one row whose first cell is the 100 MB.
    void longItemWithoutSeparatorImports()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("long.txt");
        const qsizetype size = 100 * 1000 * 1000;
        writeAll(path, QByteArray(size, 'x') + "--2--3--4--5--6--7--8--");
        RecordTableModel model;
        QVERIFY(ExchangeFile::importInto(path, model));
        QCOMPARE(model.recordRowCount(), 1);
        QCOMPARE(model.cellView(1, 2).size(), size);
        QVERIFY(model.cellView(1, 2).startsWith("xxx") && model.cellView(1, 2).endsWith("xxx"));
        QCOMPARE(model.cellText(1, 9), QByteArray("8"));
    }

    // A written file holds every password in the clear: only its owner may read it, also when it
    // replaces a file that others could read.
    // The file's bytes and its text hold every password in the clear: an import, taken or refused, leaves
    // none of them in the memory it gives back. The rows it made keep theirs.
    void importLeavesNoFileTextInFreedMemory_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("rows");
        const QByteArray items = "site-secret--account-secret--password-secret--1--2--3--4--5--";
        QTest::newRow("GBK") << items << 1;
        QTest::newRow("UTF-8 with a mark") << QByteArray("\xEF\xBB\xBF") + items << 1;
        QTest::newRow("refused: a zero character") << QByteArray("\xEF\xBB\xBF") + items + '\0' << 0;
    }
    void importLeavesNoFileTextInFreedMemory()
    {
        if (!FreedMemory::isAvailable()) {
            QSKIP("the freed memory is searched through glibc's allocator, without AddressSanitizer");
        }
        QFETCH(QByteArray, file);
        QFETCH(int, rows);
        FreedMemory::clean();
        QTemporaryDir dir;
        const QString path = dir.filePath("in.txt");
        writeAll(path, file);
        RecordTableModel model;
        const QList<QByteArray> secrets = { "site-secret", "account-secret", "password-secret" };
        FreedMemory::start(secrets);
        ExchangeFile::importInto(path, model);
        const int found = FreedMemory::stop();
        QCOMPARE(model.recordRowCount(), rows);
        QVERIFY2(found == 0, FreedMemory::firstFound().constData());
    }

    void exportIsOwnerOnly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("out.txt");
        writeAll(path, "old--");
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup));
        RecordTableModel model;
        addRows(model, 1);
        QVERIFY(ExchangeFile::exportTable(path, model));
        QCOMPARE(readAll(path).left(5), QByteArray("r1a--"));
        COMPARE_FILE_RIGHTS(path, 0600);
    }

    // One cell among ordinary ones through a file and back: it comes back whole exactly when the
    // check before the export lets it pass; otherwise the check names its row and column.
    void roundTripThroughAFile_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<bool>("carried");
        QTest::newRow("long cell") << 4 << QByteArray(300, 'x') << true;
        QTest::newRow("empty cell") << 6 << QByteArray() << true;
        QTest::newRow("starts with a hyphen") << 2 << QByteArray("-starts with hyphen") << true;
        QTest::newRow("Chinese") << 9 << QByteArray("\xc4\xe3\xba\xc3") << true;
        QTest::newRow("second byte is a hyphen") << 8 << QByteArray("\xc4\xe3\xba\xc3\x81-") << true;
        QTest::newRow("ends in a hyphen") << 4 << QByteArray("pass-") << false;
        QTest::newRow("holds a separator") << 3 << QByteArray("pa--ss") << false;
        QTest::newRow("holds a zero byte") << 5 << QByteArray("a\0b", 3) << false;
        QTest::newRow("ends in a lone lead byte") << 9 << QByteArray("a\xb0") << false;
    }
    void roundTripThroughAFile()
    {
        QFETCH(int, column);
        QFETCH(QByteArray, cell);
        QFETCH(bool, carried);
        QTemporaryDir dir;
        RecordTableModel model;
        addRows(model, 3);
        model.setCellText(2, column, cell);
        int row = 0;
        int lostColumn = 0;
        QCOMPARE(ExchangeFile::findLostCell(model, &row, &lostColumn), !carried);
        if (!carried) {
            QCOMPARE(row, 2);
            QCOMPARE(lostColumn, column);
        }

        const QString path = dir.filePath("round.txt");
        QVERIFY(ExchangeFile::exportTable(path, model));
        RecordTableModel back;
        QVERIFY(ExchangeFile::importInto(path, back));
        bool same = back.recordRowCount() == 3;
        for (int r = 1; same && r <= 3; ++r) {
            for (int c = 1; c <= 10; ++c) {
                same = same && back.cellText(r, c) == model.cellText(r, c);
            }
        }
        QCOMPARE(same, carried);
    }
};

QTEST_GUILESS_MAIN(TestExchangeFile)
#include "TestExchangeFile.moc"
