// SPDX-License-Identifier: GPL-3.0-or-later

#include "accounts/RegistrationRules.h"
#include "core/Gbk.h"

#include <QTest>

class TestRegistrationRules : public QObject
{
    Q_OBJECT
private slots:
    void passwordStartsWithHanzi_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("hanzi");

        QTest::newRow("hanzi alone") << QByteArray("\xb0\xa1") << true;
        // The literal is split in two because a, b and c are hex digits: written as one string,
        // the escape before them would take them into a single escaped character.
        QTest::newRow("hanzi then letters") << QByteArray("\xb0\xa1"
                                                          "abc123")
                                            << true;
        // The check looks only at the first character, so a double-byte character after ASCII
        // letters does not count.
        QTest::newRow("hanzi only later") << QByteArray("abc\xb0\xa1") << false;
        QTest::newRow("blank before hanzi") << QByteArray(" \xb0\xa1") << false;
        // Empty or one-byte input cannot hold a two-byte character, so both give false rather than
        // reading past the end.
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("one byte") << QByteArray("\xb0") << false;
        QTest::newRow("letter and blanks") << QByteArray("a   ") << false;
        // As the boundary rows set it, the lead byte must lie in B0..F7 and the second byte in
        // A1..FE, so this A1-led pair is rejected even though it is a valid double-byte character.
        QTest::newRow("full-width blank alone") << QByteArray("\xa1\xa1") << false;
        QTest::newRow("full-width blank before hanzi") << QByteArray("\xa1\xa1\xb0\xa1") << false;
        // Read as GBK the A1 A1 here is the end of 啊 and a lone A1, not a blank: three bytes stay.
        QTest::newRow("A1 A1 across characters") << QByteArray("\xb0\xa1\xa1") << true;
        QTest::newRow("second byte below range") << QByteArray("\xb0\x41") << false;
        QTest::newRow("second byte above range") << QByteArray("\xb0\xff") << false;
        // The four boundary rows test each end of both byte ranges, one step inside and one step
        // outside.
        QTest::newRow("lowest hanzi") << QByteArray("\xb0\xa1") << true;
        QTest::newRow("highest hanzi") << QByteArray("\xf7\xfe") << true;
        QTest::newRow("lead byte below range") << QByteArray("\xaf\xa1") << false;
        QTest::newRow("lead byte above range") << QByteArray("\xf8\xa1") << false;
        QTest::newRow("second byte just below") << QByteArray("\xb0\xa0") << false;
        // This runs the result of the real encoder through the check, not a hand-written byte
        // pair.
        QTest::newRow("from a QString") << Gbk::encode(QStringLiteral("中文密码")) << true;
    }
    void passwordStartsWithHanzi()
    {
        QFETCH(QByteArray, password);
        QFETCH(bool, hanzi);
        // Each row of the _data function runs this once: QFETCH reads the row's columns by name
        // and type.
        QCOMPARE(RegistrationRules::passwordStartsWithHanzi(password), hanzi);
    }

    void registrationProblem_data()
    {
        QTest::addColumn<QByteArray>("account");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("confirmation");
        QTest::addColumn<QString>("problem");

        // The expected messages must match exactly, character for character, since QCOMPARE tests
        // the whole QString; an empty QString means the form passes.
        const QString hanzi = QStringLiteral("请输入英文数字密码");
        const QString noAccount = QStringLiteral("账号不能为空");
        const QString tooLong = QStringLiteral("账号长度不能超过20个字节");
        const QString forbidden = QStringLiteral("账号不能包含 \\ / : * ? \" < > | 等字符");
        const QString noPassword = QStringLiteral("密码不能为空");
        const QString tooShort = QStringLiteral("密码长度不能小于6位数");
        const QString differ = QStringLiteral("两次输入的密码不相同");
        const QByteArray pw = "secret";

        QTest::newRow("all pass") << QByteArray("abc") << pw << pw << QString();
        // The password check comes first: it wins even over an empty account and an empty
        // confirmation.
        QTest::newRow("hanzi before empty account") << QByteArray() << QByteArray("\xb0\xa1") << QByteArray() << hanzi;
        QTest::newRow("empty form") << QByteArray() << QByteArray() << QByteArray() << noAccount;
        QTest::newRow("empty account") << QByteArray() << pw << pw << noAccount;
        // Length is counted in bytes, with 20 allowed: ten GBK characters are 10 × 2 = 20 bytes
        // and pass, while adding one letter makes 21 and fails.
        QTest::newRow("20 bytes") << QByteArray(20, 'a') << pw << pw << QString();
        QTest::newRow("21 bytes") << QByteArray(21, 'a') << pw << pw << tooLong;
        QTest::newRow("10 hanzi") << Gbk::encode(QStringLiteral("一二三四五六七八九十")) << pw << pw << QString();
        QTest::newRow("10 hanzi and a letter")
            << Gbk::encode(QStringLiteral("一二三四五六七八九十a")) << pw << pw << tooLong;
        // The length rule comes before the character rule, so a 21-byte account holding * reports
        // only that it is too long.
        QTest::newRow("too long before forbidden") << QByteArray(QByteArray(20, 'a') + "*") << pw << pw << tooLong;
        // Iterating the byte array yields the nine characters without the terminating zero, so
        // nine rows are added, each named with its character through %c.
        for (const char c : QByteArray("\\/:*?\"<>|"))
            QTest::addRow("forbidden %c", c) << QByteArray("ab" + QByteArray(1, c) + "c") << pw << pw << forbidden;
        // Control bytes 1 to 31 are rejected like the listed characters, as the rows for 1, 31 and
        // tab show.
        QTest::newRow("control byte 1") << QByteArray("a\x01") << pw << pw << forbidden;
        QTest::newRow("control byte 31") << QByteArray("\x1f"
                                                       "a")
                                         << pw << pw << forbidden;
        QTest::newRow("tab") << QByteArray("a\tb") << pw << pw << forbidden;
        // The explicit size of 3 keeps the zero byte, since a byte array built from a plain C
        // string would stop at it.
        QTest::newRow("zero byte") << QByteArray("a\0b", 3) << pw << pw << forbidden;
        // The account is checked fully before the password, so the forbidden character is reported
        // and the empty password is not.
        QTest::newRow("forbidden before empty password")
            << QByteArray("a|b") << QByteArray() << QByteArray() << forbidden;
        // A double-byte character whose second byte is \ or | is one character, and allowed.
        QTest::newRow("trail byte backslash") << QByteArray("\x81\x5c") << pw << pw << QString();
        QTest::newRow("trail byte bar") << QByteArray("\x81\x7c"
                                                      "a")
                                        << pw << pw << QString();
        // Only the listed characters and control bytes are forbidden; a blank and a dot are
        // allowed.
        QTest::newRow("blank and dot allowed") << QByteArray("a b.c") << pw << pw << QString();
        QTest::newRow("empty password") << QByteArray("abc") << QByteArray() << QByteArray() << noPassword;
        QTest::newRow("5 bytes") << QByteArray("abc") << QByteArray("12345") << QByteArray("12345") << tooShort;
        QTest::newRow("6 bytes") << QByteArray("abc") << QByteArray("123456") << QByteArray("123456") << QString();
        // Blanks are counted rather than trimmed, so " a b " is 5 bytes and too short, while " a b
        // " is 6 and passes.
        QTest::newRow("5 bytes with blanks")
            << QByteArray("abc") << QByteArray(" a b ") << QByteArray(" a b ") << tooShort;
        QTest::newRow("6 bytes with blanks")
            << QByteArray("abc") << QByteArray(" a b  ") << QByteArray(" a b  ") << QString();
        // The length check comes before the comparison with the confirmation.
        QTest::newRow("short before differing")
            << QByteArray("abc") << QByteArray("12345") << QByteArray("x") << tooShort;
        // The comparison is exact and case-sensitive, and a difference in length or an empty
        // confirmation also counts as a mismatch.
        QTest::newRow("one character differs") << QByteArray("abc") << pw << QByteArray("secreT") << differ;
        QTest::newRow("confirmation shorter") << QByteArray("abc") << pw << QByteArray("secre") << differ;
        QTest::newRow("confirmation longer") << QByteArray("abc") << pw << QByteArray("secret ") << differ;
        QTest::newRow("confirmation empty") << QByteArray("abc") << pw << QByteArray() << differ;
    }
    void registrationProblem()
    {
        QFETCH(QByteArray, account);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, confirmation);
        QFETCH(QString, problem);
        QCOMPARE(RegistrationRules::registrationProblem(account, password, confirmation), problem);
    }
};

QTEST_GUILESS_MAIN(TestRegistrationRules)
#include "TestRegistrationRules.moc"
