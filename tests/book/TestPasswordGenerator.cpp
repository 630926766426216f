// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/PasswordGenerator.h"

#include <QSet>
#include <QTest>

#include <algorithm>
#include <cctype>

namespace
{
    using Kind = PasswordGenerator::Kind;
    // The four kinds, each checked on its own against every drawn password.
    constexpr Kind kKinds[]
        = { PasswordGenerator::Digits, PasswordGenerator::Lower, PasswordGenerator::Upper, PasswordGenerator::Symbols };
    // When withoutLookAlikes is set, none of these characters may appear in any draw.
    const QByteArray kLookAlikes("0O1lI");
} // namespace

class TestPasswordGenerator : public QObject
{
    Q_OBJECT
private slots:
    // Properties that every draw must have, over many draws.
    void everyDrawMeetsItsOptions_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("kinds");
        QTest::addColumn<bool>("withoutLookAlikes");
        QTest::addColumn<int>("expectedLength");
        // Each row gives the length asked for, the kinds as a bit mask, the look-alike flag, and
        // the length the password must really have.
        QTest::newRow("defaults") << 16 << int(PasswordGenerator::AllKinds) << false << 16;
        QTest::newRow("shortest, every kind") << 8 << int(PasswordGenerator::AllKinds) << false << 8;
        QTest::newRow("shortest, every kind, no look-alikes") << 8 << int(PasswordGenerator::AllKinds) << true << 8;
        QTest::newRow("longest, digits only") << 64 << int(PasswordGenerator::Digits) << false << 64;
        QTest::newRow("upper only, no look-alikes") << 12 << int(PasswordGenerator::Upper) << true << 12;
        QTest::newRow("digits and lower, no look-alikes")
            << 9 << int(PasswordGenerator::Digits | PasswordGenerator::Lower) << true << 9;
        QTest::newRow("lower and symbols")
            << 20 << int(PasswordGenerator::Lower | PasswordGenerator::Symbols) << false << 20;
        // Lengths are clamped to 8 to 64, so 3 becomes 8 and 500 becomes 64.
        QTest::newRow("too short is raised to 8") << 3 << int(PasswordGenerator::AllKinds) << false << 8;
        QTest::newRow("too long is cut to 64") << 500 << int(PasswordGenerator::AllKinds) << false << 64;
    }
    void everyDrawMeetsItsOptions()
    {
        QFETCH(int, length);
        QFETCH(int, kinds);
        QFETCH(bool, withoutLookAlikes);
        QFETCH(int, expectedLength);
        QSet<Text> seen;
        // 500 draws per row let a kind that only sometimes goes missing, or a repeated password,
        // show up.
        for (int draw = 0; draw < 500; ++draw) {
            const Text password = PasswordGenerator::generate({ length, kinds, withoutLookAlikes });
            QCOMPARE(password.size(), expectedLength);
            for (const Kind kind : kKinds) {
                // The full alphabet is used, so leaving out look-alikes cannot hide whether a kind
                // is present.
                const QByteArray all = PasswordGenerator::alphabet(kind, false);
                const bool present
                    = std::any_of(password.cbegin(), password.cend(), [&](char c) { return all.contains(c); });
                // A requested kind must appear at least once, even at 8 characters with all four
                // kinds. A kind not requested must never appear. The failing password is printed.
                QVERIFY2(present == bool(kinds & kind), password.constData());
            }
            if (withoutLookAlikes) {
                QVERIFY2(
                    std::none_of(password.cbegin(), password.cend(), [](char c) { return kLookAlikes.contains(c); }),
                    password.constData());
            }
            seen.insert(password);
        }
        // Drawn, not fixed: no password comes twice (digits only at 64 characters included).
        QCOMPARE(seen.size(), 500);
    }

    void noKindGivesNothing()
    {
        // With no kind requested the result is empty, whether or not look-alikes are excluded.
        QVERIFY(PasswordGenerator::generate({ 16, 0, false }).isEmpty());
        QVERIFY(PasswordGenerator::generate({ 16, 0, true }).isEmpty());
    }

    // The symbols leave out what the exchange file, a double-click copy or the eye would get wrong.
    void alphabetsHoldWhatTheySay()
    {
        QCOMPARE(PasswordGenerator::alphabet(PasswordGenerator::Digits, false), QByteArray("0123456789"));
        // Without look-alikes the digits lose '0' and '1', leaving 8. Lower case loses 'l',
        // leaving 25, and upper case loses 'O' and 'I', leaving 24.
        QCOMPARE(PasswordGenerator::alphabet(PasswordGenerator::Digits, true), QByteArray("23456789"));
        QCOMPARE(PasswordGenerator::alphabet(PasswordGenerator::Lower, true).size(), 25);
        QCOMPARE(PasswordGenerator::alphabet(PasswordGenerator::Upper, true).size(), 24);
        const QByteArray symbols = PasswordGenerator::alphabet(PasswordGenerator::Symbols, false);
        // None of dash, blank, double quote, single quote, backtick, backslash or bar may be among
        // the symbols.
        for (const char c : QByteArrayView("- \"'`\\|")) {
            QVERIFY2(!symbols.contains(c), QByteArray(1, c).constData());
        }
        for (const char c : symbols) {
            // Every symbol is a printable, non-blank ASCII character that is neither a letter nor
            // a digit.
            QVERIFY(c > ' ' && c < 127 && !std::isalnum(static_cast<unsigned char>(c)));
        }
    }

    // Every character of the alphabet comes up, each about as often as the others: a draw that skipped the
    // last character, or favoured the first ones, would show here.
    void charactersAreSpreadEvenly()
    {
        const PasswordGenerator::Options options { 16, PasswordGenerator::AllKinds, false };
        QByteArray all;
        for (const Kind kind : kKinds) {
            all += PasswordGenerator::alphabet(kind, false);
        }
        QHash<char, int> counts;
        const int draws = 4000;
        for (int draw = 0; draw < draws; ++draw) {
            for (const char c : PasswordGenerator::generate(options)) {
                ++counts[c];
            }
        }
        // The number of distinct characters drawn must equal the size of the full alphabets, so a
        // character never drawn fails here.
        QCOMPARE(counts.size(), all.size());
        // The expected count per character is draws × 16 / alphabet size. With 90 characters that
        // is about 711, giving bounds of about 498 and 996.
        const double expected = double(draws) * 16 / all.size();
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            // The band is asymmetric: a character may come up to 1.4 times as often as expected,
            // but no less than 0.7 times.
            QVERIFY2(it.value() > expected * 0.7 && it.value() < expected * 1.4,
                qPrintable(
                    QStringLiteral("%1: %2 times, about %3 expected").arg(it.key()).arg(it.value()).arg(expected)));
        }
    }
};

// QTEST_MAIN generates a main() that runs each private slot, calling each data function before its
// test.
QTEST_MAIN(TestPasswordGenerator)
#include "TestPasswordGenerator.moc"
