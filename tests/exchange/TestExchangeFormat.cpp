#include "exchange/ExchangeFormat.h"
#include "text/Gbk.h"

#include <QRandomGenerator>
#include <QTest>

namespace
{
    // The scan rule written the slow, obvious way: the oracle for the fast scanner.
    QByteArrayList referenceSplit(QByteArray text)
    {
        const qsizetype zero = text.indexOf('\0');
        if (zero >= 0)
            text.truncate(zero);
        QByteArrayList items;
        qsizetype start = 0;
        qsizetype i = 0;
        while (text.size() - i >= 2) {
            if (text[i] == '-' && text[i + 1] == '-') {
                items.append(text.mid(start, i - start));
                i += 2;
                start = i;
            } else {
                i += static_cast<unsigned char>(text[i]) >= 128 ? 2 : 1;
            }
        }
        if (start < text.size())
            items.append(text.mid(start));
        return items;
    }

    QByteArrayList toByteArrayList(const QList<Text>& items)
    {
        return QByteArrayList(items.cbegin(), items.cend());
    }

    // A cell the format keeps whole: no "--" anywhere and no "-" at its end.
    Text randomCell(QRandomGenerator& random)
    {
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
        const int length = random.bounded(4) == 0 ? 0 : random.bounded(1, 30);
        for (int i = 0; i < length; ++i) {
            const Text& piece = pieces.at(random.bounded(pieces.size()));
            if (piece == "-" && cell.endsWith('-'))
                continue;
            cell.append(piece);
        }
        if (cell.endsWith('-'))
            cell.chop(1);
        return cell;
    }
} // namespace

class TestExchangeFormat : public QObject
{
    Q_OBJECT
private slots:
    void split_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArrayList>("items");

        const QByteArray hanzi = "\xd5\xcb"; // 账
        QTest::newRow("empty text") << QByteArray() << QByteArrayList();
        QTest::newRow("no separator") << QByteArray("abc") << QByteArrayList { "abc" };
        QTest::newRow("one byte") << QByteArray("-") << QByteArrayList { "-" };
        QTest::newRow("one item") << QByteArray("a--") << QByteArrayList { "a" };
        QTest::newRow("one empty item") << QByteArray("--") << QByteArrayList { "" };
        QTest::newRow("two items") << QByteArray("a--b") << QByteArrayList { "a", "b" };
        QTest::newRow("empty item between") << QByteArray("a----b--") << QByteArrayList { "a", "", "b" };
        QTest::newRow("four hyphens") << QByteArray("----") << QByteArrayList { "", "" };
        QTest::newRow("three hyphens") << QByteArray("---") << QByteArrayList { "", "-" };
        QTest::newRow("three hyphens inside") << QByteArray("a---b--") << QByteArrayList { "a", "-b" };
        QTest::newRow("trailing single hyphen") << QByteArray("a--b-") << QByteArrayList { "a", "b-" };
        QTest::newRow("hyphen after last separator") << QByteArray("a---") << QByteArrayList { "a", "-" };
        QTest::newRow("double-byte before separator") << QByteArray(hanzi + "--x--") << QByteArrayList { hanzi, "x" };
        QTest::newRow("high byte swallows a hyphen") << QByteArray("\xb0--a--") << QByteArrayList { "\xb0--a" };
        QTest::newRow("high byte then three hyphens") << QByteArray("\xb0---") << QByteArrayList { "\xb0-" };
        // Byte pairs decide: after three high bytes the scan stands on the second hyphen.
        QTest::newRow("odd run of high bytes") << QByteArray("\xb0\xb0\xb0--") << QByteArrayList { "\xb0\xb0\xb0--" };
        QTest::newRow("even run of high bytes") << QByteArray("\xb0\xb0--") << QByteArrayList { "\xb0\xb0" };
        QTest::newRow("high byte last") << QByteArray("a--\xb0") << QByteArrayList { "a", "\xb0" };
        QTest::newRow("zero byte in the middle") << QByteArray("ab--c\0d--e--", 12) << QByteArrayList { "ab", "c" };
        QTest::newRow("zero byte first") << QByteArray("\0a--", 4) << QByteArrayList();
        // Long enough for the block-wise scan: a high byte ends a 16-byte block, hyphens open the next.
        QTest::newRow("high byte at block end")
            << QByteArray(QByteArray(15, 'a') + "\xb0--b--") << QByteArrayList { QByteArray(15, 'a') + "\xb0--b" };
        QTest::newRow("separator across block end") << QByteArray(QByteArray(15, 'a') + "--" + QByteArray(20, 'b'))
                                                    << QByteArrayList { QByteArray(15, 'a'), QByteArray(20, 'b') };
    }
    void split()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArrayList, items);
        QCOMPARE(toByteArrayList(ExchangeFormat::split(text)), items);
        QCOMPARE(referenceSplit(text), items);
    }

    // Random byte soup rich in hyphens and high bytes, at every alignment, against the slow scan;
    // the longer texts span several of the scanner's 64-byte blocks.
    void splitMatchesReference_data()
    {
        QTest::addColumn<int>("rounds");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<int>("zeroOdds"); // one zero byte kept in this many drawn
        QTest::newRow("short texts") << 3000 << 80 << 20;
        QTest::newRow("texts of several blocks") << 600 << 700 << 400;
    }
    void splitMatchesReference()
    {
        QFETCH(int, rounds);
        QFETCH(int, maxLength);
        QFETCH(int, zeroOdds);
        QRandomGenerator random(20240611);
        const char alphabet[] = { 'a', '-', '-', '-', '\xb0', '\xa1', ' ', '\0' };
        for (int round = 0; round < rounds; ++round) {
            QByteArray text;
            const int length = random.bounded(0, maxLength);
            for (int i = 0; i < length; ++i) {
                char c = alphabet[random.bounded(int(sizeof alphabet))];
                if (c == '\0' && random.bounded(zeroOdds) != 0)
                    c = 'b';
                text.append(c);
            }
            const QByteArrayList expected = referenceSplit(text);
            QCOMPARE(toByteArrayList(ExchangeFormat::split(text)), expected);
            const QList<QByteArrayView> views = ExchangeFormat::splitViews(text);
            QCOMPARE(views.size(), expected.size());
            for (qsizetype i = 0; i < views.size(); ++i)
                QCOMPARE(views.at(i).toByteArray(), expected.at(i));
        }
    }

    // The scan carries a double-byte character's second byte and a separator's second hyphen from one
    // 64-byte block into the next: long runs of both, moved through every position across block ends.
    void splitAcrossBlocks_data()
    {
        QTest::addColumn<QByteArray>("run");
        QTest::newRow("even run of high bytes") << QByteArray(QByteArray(70, '\xb0') + "--x--");
        QTest::newRow("odd run of high bytes") << QByteArray(QByteArray(71, '\xb0') + "--x--");
        QTest::newRow("even run of hyphens") << QByteArray(70, '-');
        QTest::newRow("odd run of hyphens") << QByteArray(71, '-');
        QTest::newRow("high byte and hyphen pairs") << QByteArray("\xb0-").repeated(40);
        QTest::newRow("high byte and three hyphens") << QByteArray("\xb0---").repeated(30);
        QTest::newRow("runs of both") << QByteArray(
            QByteArray(65, '\xa1') + QByteArray(67, '-') + "a" + QByteArray(129, '\xff') + "---");
    }
    void splitAcrossBlocks()
    {
        QFETCH(QByteArray, run);
        for (int offset = 0; offset <= 130; ++offset) {
            const QByteArray text = QByteArray(offset, 'a') + run + "--tail";
            if (toByteArrayList(ExchangeFormat::split(text)) != referenceSplit(text))
                QFAIL(qPrintable(QStringLiteral("differs at offset %1").arg(offset)));
        }
    }

    void buildWritesEightItemsPerRow()
    {
        const ExchangeFormat::Row first
            = { "QQ", "12345", "pw-1", "", "a@b.c", "", Gbk::encode(QStringLiteral("张三")), "http://x.cn" };
        const ExchangeFormat::Row second = { "", "", "", "", "", "", "", "-" };
        const Text expected = "QQ--12345--pw-1----a@b.c----" + Gbk::encode(QStringLiteral("张三")) + "--http://x.cn--"
            + QByteArray(7 * 2, '-') + "---";
        QCOMPARE(ExchangeFormat::build({ first, second }), expected);
        QVERIFY(ExchangeFormat::build(QVector<ExchangeFormat::Row>()).isEmpty());
    }

    void roundTrip_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("rows");
        QTest::newRow("one row") << 1u << 1;
        QTest::newRow("a few rows") << 2u << 7;
        QTest::newRow("many rows") << 3u << 400;
    }
    void roundTrip()
    {
        QFETCH(quint32, seed);
        QFETCH(int, rows);
        QRandomGenerator random(seed);
        QVector<ExchangeFormat::Row> table(rows);
        for (ExchangeFormat::Row& row : table) {
            for (Text& cell : row)
                cell = randomCell(random);
        }
        table[0][1] = Gbk::encode(QStringLiteral("一个超过二十个字节的很长的账号名称"));
        table[0][2] = "-starts-with-a-hyphen";
        table[0][3].clear();

        const Text text = ExchangeFormat::build(table);
        const QList<Text> items = ExchangeFormat::split(text);
        QCOMPARE(items.size(), qsizetype(rows) * ExchangeFormat::itemsPerRow);
        QCOMPARE(ExchangeFormat::wholeRows(items.size()), rows);
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(items.at(i), table.at(i / 8).at(i % 8));
    }

    void partialRowIsDropped_data()
    {
        QTest::addColumn<int>("extra");
        for (int j = 0; j < ExchangeFormat::itemsPerRow; ++j)
            QTest::addRow("%d extra", j) << j;
    }
    void partialRowIsDropped()
    {
        QFETCH(int, extra);
        Text text = ExchangeFormat::build({ ExchangeFormat::Row { "a", "b", "c", "d", "e", "f", "g", "h" },
            ExchangeFormat::Row { "1", "2", "3", "4", "5", "6", "7", "8" } });
        for (int j = 0; j < extra; ++j)
            text.append("x--");
        const QList<Text> items = ExchangeFormat::split(text);
        QCOMPARE(items.size(), 16 + extra);
        QCOMPARE(ExchangeFormat::wholeRows(items.size()), 2);
        QCOMPARE(ExchangeFormat::wholeRows(7), 0);
    }
};

QTEST_GUILESS_MAIN(TestExchangeFormat)
#include "TestExchangeFormat.moc"
