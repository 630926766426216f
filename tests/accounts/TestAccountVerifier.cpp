// SPDX-License-Identifier: GPL-3.0-or-later

#include "accounts/AccountVerifier.h"

#include <QTest>

#include <sodium.h>

// A verifier comes from DL.edb, which anyone with the folder can replace: its costs are checked
// before libsodium spends anything on it.
class TestAccountVerifier : public QObject
{
    Q_OBJECT
private slots:
    void verifierCostCaps_data()
    {
        QTest::addColumn<QByteArray>("costs");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("production") << QByteArray("m=65536,t=2,p=1") << true;
        QTest::newRow("three times the passes") << QByteArray("m=65536,t=6,p=1") << true;
        QTest::newRow("four times the passes") << QByteArray("m=65536,t=8,p=1") << false;
        QTest::newRow("128 MiB") << QByteArray("m=131072,t=2,p=1") << true;
        // Past twice production's memory one derivation costs more than 4 times production's time.
        QTest::newRow("256 MiB") << QByteArray("m=262144,t=2,p=1") << false;
        QTest::newRow("one pass too many") << QByteArray("m=65536,t=7,p=1") << false;
        // Each cap alone is not enough: one derivation may cost 3 times production's work, no more.
        QTest::newRow("128 MiB, 4 passes") << QByteArray("m=131072,t=4,p=1") << false;
        QTest::newRow("both caps at once") << QByteArray("m=262144,t=8,p=1") << false;
        QTest::newRow("128 MiB, 3 passes") << QByteArray("m=131072,t=3,p=1") << true;
        QTest::newRow("passes beyond 32 bits") << QByteArray("m=65536,t=4294967295,p=1") << false;
        QTest::newRow("past 128 MiB") << QByteArray("m=131073,t=1,p=1") << false;
        QTest::newRow("4 GiB") << QByteArray("m=4194304,t=2,p=1") << false;
        QTest::newRow("two lanes") << QByteArray("m=65536,t=2,p=2") << false;
        QTest::newRow("no costs") << QByteArray("") << false;
    }
    void verifierCostCaps()
    {
        QFETCH(QByteArray, costs);
        QFETCH(bool, accepted);
        QVERIFY(sodium_init() >= 0);
        char made[crypto_pwhash_STRBYTES];
        QCOMPARE(crypto_pwhash_str(made, "pw", 2, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN), 0);
        // The same salt and hash under the costs of the row.
        QByteArray verifier(made);
        const qsizetype from = verifier.indexOf("m=");
        const qsizetype to = verifier.indexOf('$', from);
        verifier.replace(from, to - from, costs);
        QCOMPARE(AccountVerifier::withinCostCaps(verifier), accepted);
        if (!accepted) {
            QVERIFY(!AccountVerifier::verify(verifier, "pw")); // refused at once, untried
        }
        QVERIFY(AccountVerifier::verify(QByteArray(made), "pw"));
    }
};

QTEST_GUILESS_MAIN(TestAccountVerifier)
#include "TestAccountVerifier.moc"
