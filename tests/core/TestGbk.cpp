#include "core/Gbk.h"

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
        QTest::newRow("ascii ends") << QStringLiteral("\u0001~\u007f") << QByteArray("\x01~\x7f");
        // One character past ASCII is double-byte in GBK, not its Latin-1 byte.
        QTest::newRow("latin beyond ascii") << QStringLiteral("caf\u00e9") << QByteArray("caf\xa8\xa6");
        QTest::newRow("ascii then hanzi") << QStringLiteral("ab账号") << QByteArray("ab\xd5\xcb\xba\xc5");
        // Outside GBK: kept as a four-byte GB18030 sequence, never "?".
        QTest::newRow("emoji") << QStringLiteral("\U0001F600") << QByteArray("\x94\x39\xfc\x36");
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Gbk::encode(text), bytes);
        QCOMPARE(Gbk::decode(bytes), text);
    }
};

QTEST_GUILESS_MAIN(TestGbk)
#include "TestGbk.moc"
