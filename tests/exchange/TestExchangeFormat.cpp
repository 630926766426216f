// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Gbk.h"
#include "exchange/ExchangeFormat.h"
#include "support/Gb18030.h"

#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTest>

namespace
{
    // Copies each Text item into a QByteArrayList so QCOMPARE can match split's result against the
    // data column directly.
    QByteArrayList toByteArrayList(const QList<Text>& items)
    {
        return QByteArrayList(items.cbegin(), items.cend());
    }

    // A cell the format keeps whole: no "--" anywhere and no "-" at its end.
    Text randomCell(QRandomGenerator& random)
    {
        // Pieces mix ASCII, a lone hyphen and two-byte values, so random cells put hyphens right
        // after single bytes and after whole byte pairs alike.
        static const QList<Text> pieces = {
            "a",
            "Z",
            "7",
            " ",
            "@",
            ".",
            "-",
            Gbk::encode(QStringLiteral("账")),
            Gbk::encode(QStringLiteral("号")),
            Gbk::encode(QStringLiteral("\u3000")),
            "\x81\x40",
            "\xfe\xfe",
        };
        Text cell;
        // One cell in four is empty; the rest draw 1 to 29 pieces, since bounded(1, 30) leaves out
        // 30, and skipped hyphens can make a cell shorter than its draw count.
        const int length = random.bounded(4) == 0 ? 0 : random.bounded(1, 30);
        for (int i = 0; i < length; ++i) {
            const Text& piece = pieces.at(random.bounded(pieces.size()));
            // A hyphen is never added right after a hyphen, so no cell holds the "--" separator;
            // every other piece goes in as drawn.
            if (piece == "-" && cell.endsWith('-'))
                continue;
            cell.append(piece);
        }
        // Since two hyphens never stand together, at most one ends the cell here, and one chop
        // leaves a cell ending in no hyphen, as the check on each cell in roundTrip requires.
        if (cell.endsWith('-'))
            cell.chop(1);
        return cell;
    }
} // namespace

class TestExchangeFormat : public QObject
{
    Q_OBJECT
private slots:
    // Expected items as the rows show the scan: "--" ends an item, text after the last separator
    // becomes one more item, a high byte such as 0xb0 takes the byte after it whatever it is, and
    // a zero byte ends the text.
    void split_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArrayList>("items");

        const QByteArray hanzi = "\xd5\xcb"; // 账
        QTest::newRow("empty text") << QByteArray() << QByteArrayList();
        QTest::newRow("no separator") << QByteArray("abc") << QByteArrayList { "abc" };
        // A lone "-" is no separator, so it comes back as the only item.
        QTest::newRow("one byte") << QByteArray("-") << QByteArrayList { "-" };
        QTest::newRow("one item") << QByteArray("a--") << QByteArrayList { "a" };
        QTest::newRow("one empty item") << QByteArray("--") << QByteArrayList { "" };
        QTest::newRow("two items") << QByteArray("a--b") << QByteArrayList { "a", "b" };
        QTest::newRow("empty item between") << QByteArray("a----b--") << QByteArrayList { "a", "", "b" };
        QTest::newRow("four hyphens") << QByteArray("----") << QByteArrayList { "", "" };
        // The first two hyphens end an empty item; the third has no partner and becomes the last
        // item on its own.
        QTest::newRow("three hyphens") << QByteArray("---") << QByteArrayList { "", "-" };
        QTest::newRow("five hyphens") << QByteArray("-----") << QByteArrayList { "", "", "-" };
        // After "a--" the odd hyphen starts the next item, so that item reads "-b" and "a" keeps
        // no hyphen.
        QTest::newRow("three hyphens inside") << QByteArray("a---b--") << QByteArrayList { "a", "-b" };
        QTest::newRow("trailing single hyphen") << QByteArray("a--b-") << QByteArrayList { "a", "b-" };
        QTest::newRow("hyphen after last separator") << QByteArray("a---") << QByteArrayList { "a", "-" };
        QTest::newRow("double-byte before separator") << QByteArray(hanzi + "--x--") << QByteArrayList { hanzi, "x" };
        // Paired with 0xb0, the first hyphen can no longer form a separator with the second, so
        // the item runs on to the next "--".
        QTest::newRow("high byte swallows a hyphen") << QByteArray("\xb0--a--") << QByteArrayList { "\xb0--a" };
        QTest::newRow("high byte then three hyphens") << QByteArray("\xb0---") << QByteArrayList { "\xb0-" };
        // Byte pairs decide: after three high bytes the scan stands on the second hyphen.
        QTest::newRow("odd run of high bytes") << QByteArray("\xb0\xb0\xb0--") << QByteArrayList { "\xb0\xb0\xb0--" };
        QTest::newRow("even run of high bytes") << QByteArray("\xb0\xb0--") << QByteArrayList { "\xb0\xb0" };
        QTest::newRow("high byte last") << QByteArray("a--\xb0") << QByteArrayList { "a", "\xb0" };
        // The length 12 keeps the zero byte in the array; the scan stops at it, keeps "c" as a
        // last item and drops "d--e--".
        QTest::newRow("zero byte in the middle") << QByteArray("ab--c\0d--e--", 12) << QByteArrayList { "ab", "c" };
        // A zero at the very start ends the text before any item, so nothing comes back.
        QTest::newRow("zero byte first") << QByteArray("\0a--", 4) << QByteArrayList();
        // The zero, though it stands where the pair's second byte would be, still ends the text,
        // leaving the lead byte alone as the last item.
        QTest::newRow("zero byte as a second byte")
            << QByteArray("a--\xb0\0--b--", 10) << QByteArrayList { "a", "\xb0" };
    }
    void split()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArrayList, items);
        // split and splitViews must both give the expected items, and so agree with each other
        // item by item.
        QCOMPARE(toByteArrayList(ExchangeFormat::split(text)), items);
        const QList<QByteArrayView> views = ExchangeFormat::splitViews(text);
        QCOMPARE(views.size(), items.size());
        for (qsizetype i = 0; i < views.size(); ++i)
            QCOMPARE(views.at(i).toByteArray(), items.at(i));
    }

    void buildWritesEightItemsPerRow()
    {
        const ExchangeFormat::Row first
            = { "QQ", "12345", "pw-1", "", "a@b.c", "", Gbk::encode(QStringLiteral("张三")), "http://x.cn" };
        const ExchangeFormat::Row second = { "", "", "", "", "", "", "", "-" };
        // Every cell is followed by "--": the second row's seven empty cells give fourteen
        // hyphens, and its last cell "-" plus its separator gives the closing "---".
        const Text expected = "QQ--12345--pw-1----a@b.c----" + Gbk::encode(QStringLiteral("张三")) + "--http://x.cn--"
            + QByteArray(7 * 2, '-') + "---";
        QCOMPARE(ExchangeFormat::build({ first, second }), expected);
        // An empty table builds to empty text, with no separator at all.
        QVERIFY(ExchangeFormat::build(QVector<ExchangeFormat::Row>()).isEmpty());
    }

    // Each cell between two others, written and split again: it comes back exactly when the check
    // says it does, and its neighbours come back whole then.
    void survivesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<bool>("survives");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("plain") << QByteArray("pass") << true;
        QTest::newRow("Chinese") << Gbk::encode(QStringLiteral("密码")) << true;
        QTest::newRow("starts with a hyphen") << QByteArray("-pass") << true;
        QTest::newRow("single hyphens inside") << QByteArray("a-b-c") << true;
        // 0x81 takes the hyphen as its second byte, so the two hyphens that follow still read as
        // the separator.
        QTest::newRow("hyphen as a second byte at the end") << QByteArray("\x81-") << true;
        QTest::newRow("second-byte hyphen before a hyphen") << QByteArray("\x81--x") << true;
        // Between "x" and "y" this is written "x--pass---y--": the cell's hyphen and the next form
        // the separator, so "pass" comes back and "-y" follows.
        QTest::newRow("ends in a hyphen") << QByteArray("pass-") << false;
        QTest::newRow("just a hyphen") << QByteArray("-") << false;
        QTest::newRow("separator inside") << QByteArray("pa--ss") << false;
        // The pair takes one hyphen and the next two end the item, so the cell comes back as its
        // first two bytes and an extra empty item pushes "y" along.
        QTest::newRow("three hyphens at the end") << QByteArray("\x81---") << false;
        QTest::newRow("zero byte") << QByteArray("pa\0ss", 5) << false;
        // 0xb0 takes the separator's first hyphen, so the cell and "y" come back joined as one
        // item.
        QTest::newRow("lone lead byte at the end") << QByteArray("ab\xb0") << false;
    }
    void survivesRoundTrip()
    {
        QFETCH(QByteArray, cell);
        QFETCH(bool, survives);
        QCOMPARE(ExchangeFormat::survivesRoundTrip(cell), survives);
        const QList<Text> items
            = ExchangeFormat::split(ExchangeFormat::build({ { "x", cell, "y", "", "", "", "", "" } }));
        // The cell survives only if the row still splits into eight items with both neighbours
        // intact; a cell the check refuses must break at least one of these.
        const bool cameBack = items.size() == 8 && items.at(0) == "x" && items.at(1) == cell && items.at(2) == "y";
        QCOMPARE(cameBack, survives);
    }

    void roundTrip_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("rows");
        QTest::newRow("one row") << 1u << 1;
        QTest::newRow("many rows") << 3u << 400;
    }
    void roundTrip()
    {
        QFETCH(quint32, seed);
        QFETCH(int, rows);
        // A fixed seed makes every run draw the same table.
        QRandomGenerator random(seed);
        QVector<ExchangeFormat::Row> table(rows);
        for (ExchangeFormat::Row& row : table) {
            for (Text& cell : row) {
                cell = randomCell(random);
                QVERIFY(ExchangeFormat::survivesRoundTrip(cell));
            }
        }
        // Row 0 always gets a long multi-byte value and an empty fourth cell, whatever the seed
        // draws for them.
        table[0][1] = Gbk::encode(QStringLiteral("一个超过二十个字节的很长的账号名称"));
        table[0][3].clear();

        const QList<Text> items = ExchangeFormat::split(ExchangeFormat::build(table));
        QCOMPARE(items.size(), qsizetype(rows) * ExchangeFormat::itemsPerRow);
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(items.at(i), table.at(i / 8).at(i % 8));
    }

    // Files from other editors: a byte order mark says the encoding; all else is GBK as it is.
    void toGbkText_data()
    {
        const QString chinese = QStringLiteral("账号--密码--");
        const QByteArray gbk = Gbk::encode(chinese);
        // WriteBom makes the encoder start the bytes with the byte order mark of the chosen UTF-16
        // form.
        auto utf16 = [&chinese](QStringConverter::Encoding encoding) {
            QStringEncoder encode(encoding, QStringConverter::Flag::WriteBom);
            return QByteArray(encode(chinese));
        };
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("GBK") << gbk << gbk;
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("UTF-8 with a mark") << QByteArray("\xEF\xBB\xBF" + chinese.toUtf8()) << gbk;
        // A mark with nothing after it yields empty text.
        QTest::newRow("UTF-8 mark alone") << QByteArray("\xEF\xBB\xBF") << QByteArray();
        QTest::newRow("UTF-16 LE") << utf16(QStringConverter::Utf16LE) << gbk;
        QTest::newRow("UTF-16 BE") << utf16(QStringConverter::Utf16BE) << gbk;
        // The four appended bytes are the surrogate pair in little-endian order; with no two-byte
        // GBK form for it, the expected text ends in a four-byte form.
        QTest::newRow("UTF-16 beyond GBK") << utf16(QStringConverter::Utf16LE).append("=\xd8\x00\xde", 4) // U+1F600
                                           << QByteArray(gbk + "\x94\x39\xfc\x36");
        // Without a mark nothing is converted, even when the bytes are valid UTF-8.
        QTest::newRow("UTF-8 without a mark is bytes") << chinese.toUtf8() << chinese.toUtf8();
        QTest::newRow("bytes that are no GBK kept") << QByteArray("\xff\x80--\x81") << QByteArray("\xff\x80--\x81");
    }
    void toGbkText()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, text);
        // The expected text passes through this macro before the comparison, since one row's text
        // holds a four-byte form.
        SKIP_FOUR_BYTE_FORMS_WITHOUT_GB18030(text);
        QCOMPARE(ExchangeFormat::toGbkText(file), text);
    }
};

QTEST_GUILESS_MAIN(TestExchangeFormat)
#include "TestExchangeFormat.moc"
