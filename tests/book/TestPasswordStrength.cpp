// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/IdentityNumbers.h"
#include "book/PasswordCheck.h"
#include "book/PasswordStrength.h"
#include "book/PasswordWords.h"
#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "core/Gbk.h"

#include <QRegularExpression>
#include <QTest>

#include <cmath>

namespace
{
    // Dates are judged from a fixed year, so that the figures below hold in any year.
    constexpr int kYear = 2026;

    // One row of the book whose own texts a password may be built from.
    struct OwnRow {
        RecordTableModel model;
        OwnRow()
        {
            for (int c = 0; c < RecordTableModel::CellCount; ++c) {
                model.addColumn(100, QString::number(c + 1), RecordTableModel::ColumnKind::Editable);
            }
            const QByteArray first17 = "11010519900307001";
            std::array<Text, RecordBook::FieldCount> fields;
            fields[0] = Gbk::encode(QStringLiteral("游戏"));
            fields[1] = "xiaoyu_88";
            fields[2] = "secret";
            fields[3] = "13812345678";
            fields[4] = "xiaoyu88@163.com";
            fields[5] = first17 + IdentityNumbers::checkCharacter(first17);
            fields[6] = Gbk::encode(QStringLiteral("王晓宇"));
            RecordBook::appendRecord(model, fields);
            model.flushDeferred();
        }
    };
} // namespace

class TestPasswordStrength : public QObject
{
    Q_OBJECT
private slots:
    // Each password with the reason it falls (or "" for none), the order of magnitude of its guesses and
    // whether that is weak; `own` counts the texts of the row above as known to the attacker.
    void estimates_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("own");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("magnitude");
        QTest::addColumn<bool>("weak");

        // The habits of Chinese users.
        QTest::newRow("love and a lifetime") << "woaini1314" << false << "含有常见的数字谐音" << 1 << true;
        QTest::newRow("a common name and a birthday")
            << "zhangwei19900101" << false << "含有常见的姓名拼音" << 6 << true;
        QTest::newRow("a number word") << "5201314" << false << "是常见的数字谐音" << 0 << true;
        QTest::newRow("kiss me, I love you") << "7758521" << false << "是常见的数字谐音" << 0 << true;
        QTest::newRow("keyboard columns") << "1qaz2wsx" << false << "含有键盘上连着的键" << 1 << true;
        QTest::newRow("keyboard row") << "qwertyuiop" << false << "是键盘上连着的键" << 1 << true;
        QTest::newRow("a phone with a run in it") << "13812345678" << false << "是一个手机号" << 5 << true;
        QTest::newRow("the row's own phone") << "13812345678" << true << "含有本行的手机号" << 0 << true;
        // Any mobile number: 7 × 10^9 of them, days for the attacker.
        QTest::newRow("a phone") << "13957204816" << false << "是一个手机号" << 9 << true;
        QTest::newRow("a birthday YYYYMMDD") << "19900307" << false << "是一个日期" << 4 << true;
        QTest::newRow("a birthday YYMMDD") << "931225" << false << "是一个日期" << 4 << true;
        QTest::newRow("a date with dashes") << "1990-03-07" << false << "是一个日期" << 4 << true;
        QTest::newRow("the birthday on the row's ID card")
            << "19900307" << true << "含有本行身份证上的生日" << 0 << true;
        QTest::newRow("the end of the row's ID card") << "a070017" << true << "含有本行的身份证号" << 4 << true;
        QTest::newRow("qq and digits") << "qq123456" << false << "是最常用的密码之一" << 1 << true;
        QTest::newRow("a pinyin word") << "shanghai123" << false << "含有常见的拼音词" << 4 << true;
        QTest::newRow("a name and a year") << "liuyang2024" << false << "含有常见的姓名拼音" << 4 << true;
        QTest::newRow("the row's name in pinyin") << "wangxiaoyu1990" << true << "含有本行姓名的拼音" << 4 << true;
        QTest::newRow("the row's name as written") << "王晓宇520" << true << "含有本行的姓名" << 4 << true;
        QTest::newRow("the row's account") << "xiaoyu_88!" << true << "含有本行的账号" << 4 << true;
        QTest::newRow("the row's e-mail") << "xiaoyu88@163" << true << "含有本行的邮箱" << 6 << true;
        QTest::newRow("random digits") << "83920174" << false << "只有数字" << 8 << true;
        // The shape of the common English habits.
        QTest::newRow("top password") << "123456" << false << "是最常用的密码之一" << 0 << true;
        QTest::newRow("look-alikes") << "P@ssw0rd" << false << "把字母换成形近的数字或符号也能猜到" << 2 << true;
        QTest::newRow("backwards") << "iniaow" << false << "倒过来写也能猜到" << 0 << true;
        QTest::newRow("an English word") << "kitchen" << false << "是常见的英文单词" << 2 << true;
        QTest::newRow("a run of letters") << "hijklmn" << false << "是连续的字母" << 2 << true;
        QTest::newRow("a repeat") << "zzzzzzzzz" << false << "是重复的字符" << 2 << true;
        QTest::newRow("short and random") << "Kq7#v" << false << "太短" << 5 << true;
        // xkcd's example holds no listed word once its look-alikes are read, so its eleven characters count
        // as random ones: months for the attacker, not weak by our line.
        QTest::newRow("Tr0ub4dor&3") << "Tr0ub4dor&3" << false << "" << 11 << false;
        // What the generator makes: 10^16 guesses.
        QTest::newRow("generated, 16 characters") << "aB3$kL9!qW2@xZ7#" << false << "" << 16 << false;
        // Four random syllables: sixteen letters, yet years rather than ages, because they are syllables.
        QTest::newRow("four random pinyin syllables") << "zhuaicengnuanpou" << false << "含有拼音音节" << 12 << false;
    }
    void estimates()
    {
        QFETCH(QString, password);
        QFETCH(bool, own);
        QFETCH(QString, reason);
        QFETCH(int, magnitude);
        QFETCH(bool, weak);
        const OwnRow row;
        const QList<PasswordStrength::KnownWord> known
            = own ? PasswordCheck::knownWords(row.model, 1) : QList<PasswordStrength::KnownWord>();
        const PasswordStrength::Estimate estimate = PasswordStrength::estimate(password, known, kYear);
        const QString seen = QStringLiteral("10^%1 guesses: %2")
                                 .arg(std::log10(estimate.guesses), 0, 'f', 2)
                                 .arg(estimate.reasons.join(QStringLiteral("，")));
        if (reason.isEmpty()) {
            QVERIFY2(estimate.reasons.isEmpty(), qPrintable(seen));
        } else {
            QVERIFY2(estimate.reasons.contains(reason), qPrintable(seen));
        }
        QVERIFY2(static_cast<int>(std::floor(std::log10(estimate.guesses))) == magnitude, qPrintable(seen));
        QCOMPARE(estimate.isWeak(), weak);
    }

    // A family's words for the time the attacker needs (ten thousand guesses a second).
    void timeToGuess_data()
    {
        QTest::addColumn<double>("guesses");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1.0 << "几秒内可被猜中";
        QTest::newRow("9 s") << 9e4 << "几秒内可被猜中";
        QTest::newRow("50 s") << 5e5 << "不到一分钟可被猜中";
        QTest::newRow("2 min") << 1.3e6 << "约 2 分钟可被猜中";
        QTest::newRow("3 h") << 1.08e8 << "约 3 小时可被猜中";
        QTest::newRow("59 min 50 s is an hour") << 3.59e7 << "约 1 小时可被猜中";
        QTest::newRow("3 days") << 2.6e9 << "约 3 天可被猜中";
        QTest::newRow("4 months") << 1e11 << "约 4 个月可被猜中";
        QTest::newRow("3 years") << 1e12 << "约 3 年可被猜中";
        QTest::newRow("300 years") << 1e14 << "要数百年才能猜中";
        QTest::newRow("ages") << 1e16 << "要上千年才能猜中";
    }
    void timeToGuess()
    {
        QFETCH(double, guesses);
        QFETCH(QString, text);
        QCOMPARE(PasswordStrength::timeToGuess(guesses), text);
    }

    // A name in the row is a word in pinyin, whole and in parts; a surname keeps its surname reading.
    void namesInPinyin_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("surname and given name")
            << "张伟" << QStringList { "zhangwei", "weizhang", "zw", "zhang", "wei" };
        QTest::newRow("two-character given name")
            << "王晓宇" << QStringList { "wangxiaoyu", "xiaoyuwang", "wxy", "wang", "xiaoyu" };
        QTest::newRow("surname reading") << "曾静" << QStringList { "zengjing", "jingzeng", "zj", "zeng", "jing" };
        QTest::newRow("compound surname") << "欧阳娜" << QStringList { "ouyangna", "naouyang", "oyn", "ouyang", "na" };
        // A character without a known reading: the known parts only.
        QTest::newRow("unknown character") << "李龘" << QStringList { "li" };
        QTest::newRow("in Latin letters") << "Zhang Wei" << QStringList { "zhangwei" };
        QTest::newRow("empty") << "  " << QStringList();
    }
    void namesInPinyin()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, words);
        QCOMPARE(PasswordWords::namePinyin(name), words);
    }

    // A word the lookup cannot hold (a capital, a blank, a symbol) would silently never be found.
    void everyListedWordCanBeFound()
    {
        static const QRegularExpression plain(QStringLiteral("^[a-z0-9]+$"));
        for (int l = 0; l < PasswordWords::ListCount; ++l) {
            const QStringList words = PasswordWords::words(static_cast<PasswordWords::List>(l));
            QVERIFY(words.size() >= 20);
            for (const QString& word : words) {
                QVERIFY2(plain.match(word).hasMatch(), qPrintable(word));
                std::vector<PasswordWords::Found> found;
                PasswordWords::findAt(word, 0, found);
                QVERIFY2(!found.empty() && found.back().end == word.size(), qPrintable(word));
            }
        }
    }

    // Capitals and the rest of a long password make it no weaker; an empty one is the weakest.
    void lengthAndCapitals()
    {
        const double lower = PasswordStrength::estimate(QStringLiteral("woaini"), {}, kYear).guesses;
        QVERIFY(PasswordStrength::estimate(QStringLiteral("Woaini"), {}, kYear).guesses > lower);
        QVERIFY(PasswordStrength::estimate(QStringLiteral("wOaInI"), {}, kYear).guesses
            > PasswordStrength::estimate(QStringLiteral("Woaini"), {}, kYear).guesses);
        const PasswordStrength::Estimate empty = PasswordStrength::estimate(QString(), {}, kYear);
        QVERIFY(empty.isWeak());
        // Past the judged length every character counts as random: never weaker than its first part.
        const QString judged = QStringLiteral("woaini").repeated(10) + QStringLiteral("1234");
        QCOMPARE(judged.size(), PasswordStrength::MaxJudged);
        const double first = PasswordStrength::estimate(judged, {}, kYear).guesses;
        const double longer = PasswordStrength::estimate(judged + QStringLiteral("x7Gq"), {}, kYear).guesses;
        QVERIFY(longer >= first * 1e4);
    }
};

QTEST_MAIN(TestPasswordStrength)
#include "TestPasswordStrength.moc"
