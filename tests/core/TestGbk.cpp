// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Gbk.h"

#include <QTest>

// Checks Gbk's conversion between QString and GB18030 bytes in both directions: each row of the
// first table gives a text and its exact bytes, and encode and decode must both match, so a lossy
// or one-way conversion fails. Rows flagged beyondGbk need characters outside GBK, which only a
// full GB18030 converter keeps as four-byte sequences, and they are skipped when
// Gbk::keepsEveryCharacter reports no such converter. A second table feeds bytes that form no
// character and expects U+FFFD in their place, with the neighbouring characters intact.
class TestGbk : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        // True only for rows whose text needs a four-byte sequence.
        QTest::addColumn<bool>("beyondGbk");
        QTest::newRow("ascii") << QStringLiteral("abc 123") << QByteArray("abc 123") << false;
        QTest::newRow("hanzi") << QStringLiteral("账号") << QByteArray("\xd5\xcb\xba\xc5") << false;
        QTest::newRow("full-width blank") << QStringLiteral("\u3000") << QByteArray("\xa1\xa1") << false;
        // A null string and a null byte array must map to each other.
        QTest::newRow("empty") << QString() << QByteArray() << false;
        // The lowest control character, tilde and DEL must pass through as the same single bytes.
        QTest::newRow("ascii ends") << QStringLiteral("\u0001~\u007f") << QByteArray("\x01~\x7f") << false;
        // One character past ASCII is double-byte in GBK, not its Latin-1 byte.
        QTest::newRow("latin beyond ascii") << QStringLiteral("caf\u00e9") << QByteArray("caf\xa8\xa6") << false;
        QTest::newRow("ascii then hanzi") << QStringLiteral("ab账号") << QByteArray("ab\xd5\xcb\xba\xc5") << false;
        // Outside GBK: kept as a four-byte GB18030 sequence, never "?".
        QTest::newRow("emoji") << QStringLiteral("\U0001F600") << QByteArray("\x94\x39\xfc\x36") << true;
        QTest::newRow("thai") << QStringLiteral("a\u0e01") << QByteArray("a\x81\x32\xce\x39") << true;
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, beyondGbk);
        // Only flagged rows are skipped; the rest still run without the full converter.
        if (beyondGbk && !Gbk::keepsEveryCharacter()) {
            QSKIP("this system has no GB18030 converter (Wine 8 lacks code page 54936)");
        }
        QCOMPARE(Gbk::encode(text), bytes);
        QCOMPARE(Gbk::decode(bytes), text);
    }

    // Bytes that are no character become U+FFFD; their neighbours come through.
    void invalidBytesDecodeToReplacement_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // Only the lone lead byte is replaced; the space after it is read as a space, not
        // swallowed as a trail byte.
        QTest::newRow("lead byte before a space") << QByteArray("\x81\x20z") << QStringLiteral("\ufffd z");
        QTest::newRow("byte 0xff") << QByteArray("\xff\x61") << QStringLiteral("\ufffd\u0061");
        QTest::newRow("byte 0x80 between hanzi")
            << QByteArray("\xd5\xcb\x80\xba\xc5") << QStringLiteral("\u8d26\ufffd\u53f7");
    }
    void invalidBytesDecodeToReplacement()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // The whole table is skipped without the full converter, since the expected replacements
        // hold only with it.
        if (!Gbk::keepsEveryCharacter()) {
            QSKIP("code page 936, Wine 8's stand-in for GB18030, turns such bytes into characters of its own");
        }
        QCOMPARE(Gbk::decode(bytes), text);
    }
};

QTEST_GUILESS_MAIN(TestGbk)
#include "TestGbk.moc"
