// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "core/Gbk.h"
#include "exchange/CsvFile.h"
#include "exchange/CsvFormat.h"
#include "exchange/ExchangeFile.h"
#include "support/FileSystem.h"
#include "support/Gb18030.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace
{
    // Writes the bytes as they are, replacing any earlier content, so tests can put raw encodings
    // on disk without going through CsvFile.
    void writeAll(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QByteArray readAll(const QString& path)
    {
        QFile f(path);
        // A failed open yields a marker rather than empty bytes, so a missing file never matches
        // an expected empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    // Collects each record CsvFormat::parse hands to the callback into a list. ok receives whether
    // the whole text parsed, and badLine the line number parse stored, which
    // unclosedQuoteNamesItsLine reads after a failure.
    QList<QStringList> parsed(const QString& text, bool* ok = nullptr, int* badLine = nullptr)
    {
        QList<QStringList> records;
        int line = 0;
        const bool parsedWhole = CsvFormat::parse(
            text, [&records](const QStringList& fields) { records.append(fields); }, &line);
        if (ok) {
            *ok = parsedWhole;
        }
        if (badLine) {
            *badLine = line;
        }
        return records;
    }

    // Columns 2 to 9 of a row joined by "|", decoded.
    QString rowText(const RecordTableModel& model, int row)
    {
        QStringList cells;
        // Column 1 holds the row number (cellText(3, 1) is "3" after an import), so the eight
        // fields sit in columns 2 to 9.
        for (int c = 2; c <= 9; ++c) {
            cells.append(Gbk::decode(model.cellText(row, c)));
        }
        return cells.join(QLatin1Char('|'));
    }
} // namespace

class TestCsvFile : public QObject
{
    Q_OBJECT
private slots:
    void parseRecords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QStringList>>("records");
        const QList<QStringList> abcd { { "a", "b" }, { "c", "d" } };
        // CRLF, LF or a lone CR each end a record, and blank lines give none. Inside quotes,
        // commas, line breaks and doubled quotes are kept as text. A quote inside an unquoted
        // field stays as it is, and text after a closing quote is joined on unquoted, so "ab"c
        // reads abc. A full-width comma is no separator.
        QTest::newRow("CR LF") << "a,b\r\nc,d\r\n" << abcd;
        QTest::newRow("LF, no break at the end") << "a,b\nc,d" << abcd;
        QTest::newRow("lone CR") << "a,b\rc,d" << abcd;
        QTest::newRow("blank lines skipped") << "\r\na,b\n\n\r\nc,d\n\n" << abcd;
        QTest::newRow("quoted comma and doubled quotes") << "\"x,y\",\"say \"\"hi\"\"\"\n"
                                                         << QList<QStringList> { { "x,y", "say \"hi\"" } };
        QTest::newRow("line breaks inside quotes") << "\"l1\r\nl2\nl3\",z\r\nnext\n"
                                                   << QList<QStringList> { { "l1\r\nl2\nl3", "z" }, { "next" } };
        QTest::newRow("empty fields") << ",,\n\"\",x" << QList<QStringList> { { "", "", "" }, { "", "x" } };
        QTest::newRow("quote inside an unquoted field kept") << "ab\"c,d" << QList<QStringList> { { "ab\"c", "d" } };
        QTest::newRow("text after the closing quote kept") << "\"ab\"c,d" << QList<QStringList> { { "abc", "d" } };
        QTest::newRow("Chinese") << QStringLiteral("账号,\"密码，全角\"")
                                 << QList<QStringList> { { QStringLiteral("账号"), QStringLiteral("密码，全角") } };
    }
    void parseRecords()
    {
        QFETCH(QString, text);
        QFETCH(QList<QStringList>, records);
        bool ok = false;
        QCOMPARE(parsed(text, &ok), records);
        QVERIFY(ok);
    }

    void unclosedQuoteNamesItsLine()
    {
        bool ok = true;
        int line = 0;
        parsed("h\r\n\"two\nlines\",x\n\"open,\nnever closed\n", &ok, &line);
        QVERIFY(!ok);
        QCOMPARE(line, 4);
    }

    void decodeFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QString text = QStringLiteral("账号,密码");
        // A mark picks UTF-8 or UTF-16 LE; without one, valid UTF-8 is read as UTF-8 and the GBK
        // bytes of the last row are read as GBK.
        QTest::newRow("UTF-8") << text.toUtf8();
        QTest::newRow("UTF-8 with a mark") << QByteArray("\xEF\xBB\xBF" + text.toUtf8());
        QTest::newRow("UTF-16 LE with a mark")
            << QByteArray("\xFF\xFE" + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
        QTest::newRow("GBK, not UTF-8") << Gbk::encode(text);
    }
    void decodeFiles()
    {
        QFETCH(QByteArray, file);
        QCOMPARE(CsvFormat::decode(file), QStringLiteral("账号,密码"));
    }

    // Title rows against the column each field takes (类别, 账号, 密码, 手机, 邮箱, 身份证, 姓名, 网址).
    void mapTitles_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QList<int>>("source");
        QTest::addColumn<bool>("known");
        // Each list holds, for the eight fields in the order above, the header column that fills
        // it, or -1. For Chrome, name in column 0 fills 类别, url in column 1 fills 网址, and username
        // and password fill 账号 and 密码.
        QTest::newRow("Chrome, Edge") << "name,url,username,password,note" << QList<int> { 0, 2, 3, -1, -1, -1, -1, 1 }
                                      << true;
        QTest::newRow("Firefox")
            << "url,username,password,httpRealm,formActionOrigin,guid,timeCreated,timeLastUsed,timePasswordChanged"
            << QList<int> { -1, 1, 2, -1, -1, -1, -1, 0 } << true;
        QTest::newRow("KeePassXC") << "Group,Title,Username,Password,URL,Notes,TOTP,Icon,Last Modified,Created"
                                   << QList<int> { 1, 2, 3, -1, -1, -1, -1, 4 } << true;
        QTest::newRow("Bitwarden")
            << "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp"
            << QList<int> { 3, 8, 9, -1, -1, -1, -1, 7 } << true;
        QTest::newRow("ours") << QStringLiteral("账号类别,账号,密码,绑定手机号,绑定邮箱,防沉迷身份证,防沉迷姓名,网址")
                              << QList<int> { 0, 1, 2, 3, 4, 5, 6, 7 } << true;
        QTest::newRow("ours in another order, with the row number")
            << QStringLiteral("序号,网址,密码,账号") << QList<int> { -1, 3, 2, -1, -1, -1, -1, 1 } << true;
        // Titles are matched with blanks trimmed and letter case ignored, and an empty title after
        // a trailing comma does not make the header unknown. A single unrecognized title such as
        // Phone does, though the recognized ones are still mapped.
        QTest::newRow("spaces and letter case, a trailing comma")
            << " USERNAME ,Password,Group," << QList<int> { 2, 0, 1, -1, -1, -1, -1, -1 } << true;
        QTest::newRow("one title unknown")
            << "Title,Username,Password,Phone" << QList<int> { 0, 1, 2, -1, -1, -1, -1, -1 } << false;
        QTest::newRow("nothing known") << "site,user,pass" << QList<int> { -1, -1, -1, -1, -1, -1, -1, -1 } << false;
    }
    void mapTitles()
    {
        QFETCH(QString, header);
        QFETCH(QList<int>, source);
        QFETCH(bool, known);
        // The header is split on plain commas, not parsed as CSV; none of these titles is quoted.
        const CsvFormat::Columns columns = CsvFormat::mapHeader(header.split(QLatin1Char(',')), CsvFile::fieldTitles());
        QCOMPARE(QList<int>(columns.source.cbegin(), columns.source.cend()), source);
        QCOMPARE(columns.known, known);
        // fillsAny must be true exactly when at least one field has a source column.
        QCOMPARE(columns.fillsAny(), source != QList<int>(8, -1));
    }

    // A browser's file into a table with a row: appended after it, numbered, as GBK bytes.
    void importAppendsMappedRows()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("chrome.csv");
        // The U+FEFF in front becomes the UTF-8 mark. The rows hold a quoted comma, a doubled
        // quote, a note over lines that maps to no field, a line of empty fields, and a character
        // outside the Basic Multilingual Plane.
        writeAll(path,
            QStringLiteral("\xFEFFname,url,username,password,note\r\n"
                           "微博,https://weibo.com/,\"张三, 李四\",\"p\"\"1\",\"a note\r\nover lines\"\r\n"
                           ",,,,\r\n"
                           "𠀀站,,u2,\"two\nlines\",\r\n")
                .toUtf8());
        RecordTableModel model;
        // One existing row means the imported ones are numbered 2 and 3; the line of empty fields
        // adds no row, which is why the count is 3.
        RecordBook::appendRecord(model, { "old", "", "oldpw", "", "", "", "", "" });
        model.flushDeferred();

        CsvFile::Import import;
        QString error;
        QVERIFY2(CsvFile::read(path, import, &error), qPrintable(error));
        QVERIFY(import.columns.known);
        CsvFile::appendTo(import, model);

        QCOMPARE(model.recordRowCount(), 3);
        QCOMPARE(model.cellText(3, 1), QByteArray("3"));
        // In field order: 类别 from name, 账号 and 密码 from username and password, four empty fields,
        // then 网址 from url.
        QCOMPARE(rowText(model, 2), QStringLiteral("微博|张三, 李四|p\"1|||||https://weibo.com/"));
        // A character GBK lacks is kept as its GB18030 bytes.
        SKIP_FOUR_BYTE_FORMS_WITHOUT_GB18030(QStringLiteral("𠀀站"));
        QCOMPARE(model.cellText(3, 2), Gbk::encode(QStringLiteral("𠀀站")));
        QCOMPARE(Gbk::decode(model.cellText(3, 2)), QStringLiteral("𠀀站"));
        // The LF inside the quoted password is stored as a bare LF, not turned into CRLF.
        QCOMPARE(model.cellText(3, 4), QByteArray("two\nlines"));
    }

    void badFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("quote never closed")
            << QByteArray("name,password\n\"x,y\n") << "导入失败：第 2 行的引号没有闭合";
        QTest::newRow("empty file") << QByteArray() << "导入失败：CSV 文件没有标题行";
        QTest::newRow("blank lines only") << QByteArray("\xEF\xBB\xBF\r\n\r\n") << "导入失败：CSV 文件没有标题行";
        QTest::newRow("no column to fill")
            << QByteArray("site,user,pass\na,b,c\n")
            << "导入失败：CSV 文件的标题行中没有可以导入的列（例如 name、username、password、url）";
        // A zero byte is refused, never taken as the cell's end: its line is named, a quoted line break counted.
        QTest::newRow("zero byte in a cell")
            << QByteArray("name,password\n\"a\nb\",x\nsite\0hidden,pw\n", 37) << "导入失败：第 4 行含有空字符";
        QTest::newRow("zero character in UTF-16")
            << QByteArray("\xFF\xFEn\0a\0m\0e\0\n\0x\0\0\0", 16) << "导入失败：第 2 行含有空字符";
    }
    void badFilesAreRefused()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        QTemporaryDir dir;
        writeAll(dir.filePath("bad.csv"), file);
        CsvFile::Import import;
        QString error;
        QVERIFY(!CsvFile::read(dir.filePath("bad.csv"), import, &error));
        QCOMPARE(error, message);
    }

    // The import's reading limits are the exchange file's.
    void missingAndHugeFilesAreRefused()
    {
        QTemporaryDir dir;
        CsvFile::Import import;
        QString error;
        QVERIFY(!CsvFile::read(dir.filePath("missing.csv"), import, &error));
        QCOMPARE(error, QStringLiteral("导入失败：无法读取该文件"));
        const QString huge = dir.filePath("huge.csv");
        writeAll(huge, "name,password\n");
        // One byte over ExchangeFile::MaxImportBytes is enough to refuse the file, and it is
        // reported as 257 MB against the 256 MB limit.
        QVERIFY(QFile::resize(huge, ExchangeFile::MaxImportBytes + 1));
        QVERIFY(!CsvFile::read(huge, import, &error));
        QCOMPARE(error, QStringLiteral("导入失败：文件太大（257 MB，最大 256 MB）"));
    }

    void unknownTitlesAreShownInTheQuestion()
    {
        QTemporaryDir dir;
        writeAll(dir.filePath("other.csv"), "Title,Phone,Password\nmail,123,secret\n");
        CsvFile::Import import;
        // An unknown header is not an error: read succeeds with a null error pointer, and
        // columns.known is left false for the caller to ask about.
        QVERIFY(CsvFile::read(dir.filePath("other.csv"), import, nullptr));
        QVERIFY(!import.columns.known);
        // The question lists every title with the field it fills, or 不导入 for a title that fills
        // none, so here Title goes to 账号类别 and Password to 密码.
        QCOMPARE(CsvFile::columnsQuestion(import),
            QStringLiteral("不认识这个 CSV 文件的标题行，各列将这样导入：\n“Title” → 账号类别\n“Phone” → "
                           "（不导入）\n“Password” → 密码\n是否导入？"));
    }

    // Every kind of cell out through a CSV file and back in: the same bytes; the file starts with the
    // mark and our titles, every field quoted, and is its owner's alone.
    void exportAndImportGiveTheSameBytes()
    {
        QTemporaryDir dir;
        RecordTableModel model;
        // The first row mixes a comma, quotes, a CRLF, an empty cell, a lone separator, a trailing
        // hyphen, and GB18030 bytes for a four-byte character. The third row holds a tab.
        RecordBook::appendRecord(model,
            { Gbk::encode(QStringLiteral("邮箱")), "a,b", "p\"q\"", "line1\r\nline2", "", "--", "end-",
                Gbk::encode(QStringLiteral("𠀀€")) });
        RecordBook::appendRecord(model, { "", "", "", "", "", "", "", "" });
        RecordBook::appendRecord(model, { "x", "y", "z\tz", "", "", "", "", "" });
        model.flushDeferred();
        const QString path = dir.filePath("out.csv");
        int row = 0;
        int column = 0;
        // Every cell here decodes as text, so no cell is reported before exporting.
        QVERIFY(!CsvFile::findLostCell(model, &row, &column));
        QVERIFY(CsvFile::exportTable(path, model));

        const QByteArray file = readAll(path);
        // The export starts with the UTF-8 mark, quotes every title and field, ends records with
        // CRLF and doubles quotes inside a field.
        QVERIFY(file.startsWith(
            QStringLiteral("\xFEFF\"账号类别\",\"账号\",\"密码\",\"绑定手机号\",\"绑定邮箱\","
                           "\"防沉迷身份证\",\"防沉迷姓名\",\"网址\"\r\n\"邮箱\",\"a,b\",\"p\"\"q\"\"\"")
                .toUtf8()));
        COMPARE_FILE_RIGHTS(path, 0600);

        RecordTableModel back;
        CsvFile::Import import;
        QVERIFY(CsvFile::read(path, import, nullptr));
        QVERIFY(import.columns.known);
        CsvFile::appendTo(import, back);
        // The empty row is a line of empty fields: no account, left out.
        QCOMPARE(back.recordRowCount(), 2);
        // Columns 1 to 10 are compared. The third written row comes back as row 2 with number 2,
        // since the empty row was dropped.
        for (int c = 1; c <= 10; ++c) {
            QCOMPARE(back.cellText(1, c), model.cellText(1, c));
            QCOMPARE(back.cellText(2, c == 1 ? 1 : c), c == 1 ? QByteArray("2") : model.cellText(3, c));
        }
    }

    // A file of several mebibytes is taken up in pieces cut at record ends: quoted cells over several
    // lines, doubled quotes and commas that straddle where a piece would end come back whole.
    void largeFilesComeBackWhole_data()
    {
        QTest::addColumn<QString>("encoding");
        // The same text is written as UTF-8 with and without a mark, as UTF-16 LE with a mark, and
        // as GB18030 bytes with no mark.
        QTest::newRow("UTF-8") << "utf-8";
        QTest::newRow("UTF-8 with a mark") << "utf-8 bom";
        QTest::newRow("UTF-16 with a mark") << "utf-16";
        QTest::newRow("GB18030") << "gb18030";
    }

    void largeFilesComeBackWhole()
    {
        QFETCH(QString, encoding);
        QString text = CsvFile::fieldTitles().join(QLatin1Char(',')) + QStringLiteral("\r\n");
        QStringList expected;
        // Records are added until the text reaches three million characters. The note repeats 1 to
        // 37 times by i modulo 37, so record lengths vary and quoted line breaks, commas and
        // quotes fall at many offsets.
        for (int i = 0; text.size() < 3'000'000; ++i) {
            const QString note = QStringLiteral("第%1行,\"引号\"\r\n").repeated(1 + i % 37) + QStringLiteral("末");
            const QStringList fields { QStringLiteral("类%1").arg(i), QStringLiteral("user%1").arg(i),
                QStringLiteral("p,w\"%1").arg(i), note, QString(), QStringLiteral("%1@x.cn").arg(i), QString(),
                QStringLiteral("https://x.cn/%1").arg(i) };
            expected.append(fields.join(QLatin1Char('|')));
            QByteArray record;
            // appendRecord gives the CSV bytes of one record, read back as UTF-8 to grow the text.
            CsvFormat::appendRecord(record, fields);
            text += QString::fromUtf8(record);
        }
        QByteArray bytes;
        if (encoding == "utf-16") {
            bytes = QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        } else if (encoding == "gb18030") {
            bytes = Gbk::encode(text);
        } else {
            bytes = (encoding == "utf-8 bom" ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("big.csv");
        writeAll(path, bytes);

        CsvFile::Import import;
        QString error;
        QVERIFY2(CsvFile::read(path, import, &error), qPrintable(error));
        // rowCount counts the records after the title row, one per record built above.
        QCOMPARE(import.rowCount, expected.size());
        RecordTableModel model;
        CsvFile::appendTo(import, model);
        QCOMPARE(model.recordRowCount(), expected.size());
        for (int r = 1; r <= model.recordRowCount(); ++r) {
            // QFAIL on the first mismatch reports only that row's number and text, rather than
            // comparing the whole table at once.
            if (rowText(model, r) != expected.at(r - 1)) {
                QFAIL(qPrintable(QStringLiteral("row %1: %2").arg(r).arg(rowText(model, r))));
            }
        }
        QCOMPARE(CsvFile::importSummary(import), QStringLiteral("已导入 %1 行").arg(expected.size()));
    }

    void cellsThatAreNoTextAreFound()
    {
        RecordTableModel model;
        RecordBook::appendRecord(model, { "a", "b", "c", "d", "e", "f", "g", "h" });
        // The sixth field of row 2 holds bytes that do not decode, and fields start at column 2,
        // so the cell is found at row 2, column 7.
        RecordBook::appendRecord(model, { "a", "b", "c", "d", "e", "\xff\x80", "g", "h" });
        model.flushDeferred();
        int row = 0;
        int column = 0;
        QVERIFY(CsvFile::findLostCell(model, &row, &column));
        QCOMPARE(row, 2);
        QCOMPARE(column, 7);
    }

    void csvPathsByTheirName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("csv");
        // Only the file name's own extension counts, compared without regard to case; .csv in a
        // folder name does not.
        QTest::newRow("csv") << "/a/b.csv" << true;
        QTest::newRow("upper case") << "C:\\x\\PASSWORDS.CSV" << true;
        QTest::newRow("text") << "/a/b.txt" << false;
        QTest::newRow("csv in the folder only") << "/a.csv/b" << false;
    }
    void csvPathsByTheirName()
    {
        QFETCH(QString, path);
        QFETCH(bool, csv);
        QCOMPARE(CsvFile::isCsvPath(path), csv);
    }
};

QTEST_GUILESS_MAIN(TestCsvFile)
#include "TestCsvFile.moc"
