/*
 * Checks that Gbk::encode and Gbk::decode undo each other on a table of strings and their expected
 * bytes. The table covers plain ASCII, Chinese characters, a full-width blank, empty input, and
 * one character beyond GBK.
 */
#include "text/Gbk.h"

#include <QTest>

class TestGbk : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QStringLiteral("abc 123") << QByteArray("abc 123");
        QTest::newRow("hanzi") << QStringLiteral("账号") << QByteArray("\xd5\xcb\xba\xc5");
        QTest::newRow("full-width blank") << QStringLiteral("\u3000") << QByteArray("\xa1\xa1");
        QTest::newRow("empty") << QString() << QByteArray();
        // Outside GBK: kept as a four-byte GB18030 sequence, never "?".
        QTest::newRow("emoji") << QStringLiteral("\U0001F600") << QByteArray("\x94\x39\xfc\x36");
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        // Both directions are compared, so a row fails if either the encoding or the decoding
        // differs from the table.
        QCOMPARE(Gbk::encode(text), bytes);
        QCOMPARE(Gbk::decode(bytes), text);
    }
};

QTEST_GUILESS_MAIN(TestGbk)
#include "TestGbk.moc"
