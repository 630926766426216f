// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/AsciiCase.h"
#include "core/Gbk.h"

#include <QTest>

// The one case fold: ASCII capitals only, never a byte of a double-byte character.
class TestAsciiCase : public QObject
{
    Q_OBJECT
private slots:
    void toSmall_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("capitals") << QByteArray("Secret12") << QByteArray("secret12");
        QTest::newRow("letter ends and neighbours") << QByteArray("@AZ[`az{") << QByteArray("@az[`az{");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        // "\x81\x41" and "\xb0\x5a" are GBK characters whose second byte is the code of "A" and of "Z".
        QTest::newRow("second bytes that look like capitals")
            << QByteArray("A\x81\x41Z\xb0\x5a") << QByteArray("a\x81\x41z\xb0\x5a");
        QTest::newRow("four-byte GB18030") << QByteArray("Q\x81\x32\xce\x39Q") << QByteArray("q\x81\x32\xce\x39q");
        QTest::newRow("a lead byte at the end") << QByteArray("B\x81") << QByteArray("b\x81");
    }
    void toSmall()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        Text folded = text;
        AsciiCase::toSmall(folded);
        QCOMPARE(folded, expected);
        // The same fold on the text a widget holds.
        QString shown = Gbk::decode(text);
        AsciiCase::toSmall(shown);
        QCOMPARE(shown, Gbk::decode(expected));
    }
};

QTEST_GUILESS_MAIN(TestAsciiCase)
#include "TestAsciiCase.moc"
