// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/KeptVersions.h"
#include "book/UnreadRows.h"
#include "store/PersonalStore.h"
#include "store/StoreFormat.h"

#include "support/Bytes.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

namespace
{
    // Replaces the store's rows with `rows` rows named "<tag><i>"; what another copy or an earlier session does.
    StoreError saveRows(PersonalStore& store, int rows, const Text& tag = "row", bool overwrite = true)
    {
        QList<Text> names;
        for (int i = 0; i < rows; ++i) {
            names.append(tag + Text::number(i));
        }
        return store.save(
            rows, rows * 8, [&names](int i, PersonalStore::Values& values) { values[1] = names.at(i); }, overwrite);
    }

    // A session of account "abc" on the store in `dir`, as sign-in opens it.
    struct Session {
        explicit Session(const QString& dir) { opened = store.open(dir, "abc", SecureBytes::fromByteArray("pw")); }
        PersonalStore store;
        StoreError opened;
    };
} // namespace

// What a save would replace unseen, and the earlier versions a save keeps, on real store files.
class TestStoreVersions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(sodium_init() >= 0);
        StoreFormat::setKdfCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    }

    // The book opens empty: every row of the store is unread until a load or a save gives the table the store.
    void unreadRowsUntilRead_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QByteArray>("planted"); // replaces the store's bytes before the count, when set
        QTest::addColumn<int>("unread");
        QTest::newRow("three rows") << 3 << QByteArray() << 3;
        QTest::newRow("an empty store") << 0 << QByteArray() << 0;
        // A store that does not open is no row the table could have shown: the save itself tells why.
        QTest::newRow("a damaged store") << 3 << QByteArray("damaged") << 0;
    }
    void unreadRowsUntilRead()
    {
        QFETCH(int, stored);
        QFETCH(QByteArray, planted);
        QFETCH(int, unread);
        QTemporaryDir dir;
        {
            Session earlier(dir.path());
            QCOMPARE(saveRows(earlier.store, stored), StoreError::None);
        }
        Session session(dir.path());
        if (!planted.isNull()) {
            QVERIFY(writeBytes(PersonalStore::pathFor(dir.path(), "abc"), planted));
        }
        UnreadRows rows;
        QVERIFY(!rows.isRead());
        QCOMPARE(rows.count(session.store), unread);
        rows.setRead();
        QCOMPARE(rows.count(session.store), 0);
        QCOMPARE(
            UnreadRows::question(3, 1), QStringLiteral("数据文件中有 3 行尚未读取。保存会用表中的 1 行替换它们。"));
        QCOMPARE(UnreadRows::buttons(),
            (QStringList { QStringLiteral("先读取"), QStringLiteral("仍然保存"), QStringLiteral("取消") }));
    }

    // Counting reads the store but takes nothing as known: another copy's write since sign-in still makes the
    // save ask, after a count and after an earlier version loaded without adopting it.
    void lookingTakesNothingAsKnown_data()
    {
        QTest::addColumn<bool>("loadEarlier");
        QTest::newRow("count") << false;
        QTest::newRow("earlier version loaded") << true;
    }
    void lookingTakesNothingAsKnown()
    {
        QFETCH(bool, loadEarlier);
        QTemporaryDir dir;
        Session session(dir.path());
        QCOMPARE(saveRows(session.store, 2, "mine", false), StoreError::None);
        {
            Session other(dir.path());
            QCOMPARE(saveRows(other.store, 5, "other", false), StoreError::None);
        }
        int rows = 0;
        QCOMPARE(session.store.rowCount(0, &rows), StoreError::None);
        QCOMPARE(rows, 5);
        if (loadEarlier) {
            QCOMPARE(session.store.load([](int) {}, [](const PersonalStore::Values&) {}, 1, false), StoreError::None);
        }
        QCOMPARE(saveRows(session.store, 1, "mine", false), StoreError::Changed);
    }

    // Each save keeps the store it replaces: listed newest first with their row counts; one that does not open
    // is listed without a button.
    void keptVersionsListed()
    {
        QTemporaryDir dir;
        Session session(dir.path()); // makes the empty store
        const QString path = PersonalStore::pathFor(dir.path(), "abc");
        QCOMPARE(KeptVersions::list(session.store).size(), 0);
        const KeptVersions::Choice none = KeptVersions::choice({});
        QCOMPARE(none.buttons, QStringList { QStringLiteral("确认") });
        QVERIFY(none.numbers.isEmpty());

        const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
        for (int rows = 1; rows <= 4; ++rows) {
            QCOMPARE(saveRows(session.store, rows, "row", false), StoreError::None);
        }
        QList<KeptVersions::Version> versions = KeptVersions::list(session.store);
        QCOMPARE(versions.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(versions.at(i).number, i + 1);
            QCOMPARE(versions.at(i).opened, StoreError::None);
            QCOMPARE(versions.at(i).rows, 3 - i); // .1 holds what the last save replaced
            QVERIFY(versions.at(i).saved >= before);
        }

        QVERIFY(writeBytes(path + ".2", "damaged"));
        versions = KeptVersions::list(session.store);
        QCOMPARE(versions.at(1).opened, StoreError::Damaged);
        const KeptVersions::Choice choice = KeptVersions::choice(versions);
        QCOMPARE(choice.buttons,
            (QStringList { QStringLiteral("读取版本 1"), QStringLiteral("读取版本 3"), QStringLiteral("取消") }));
        QCOMPARE(choice.numbers, (QList<int> { 1, 3 }));
        const QString time = versions.at(0).saved.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY2(choice.body.contains(QStringLiteral("版本 1：%1 保存，3 行").arg(time)), qPrintable(choice.body));
        QVERIFY2(choice.body.contains(QStringLiteral("版本 2：")) && choice.body.contains(QStringLiteral("无法打开")),
            qPrintable(choice.body));
        QVERIFY(choice.body.contains(QStringLiteral("版本 3：")) && choice.body.contains(QStringLiteral("1 行")));

        // A missing version is left out; the others keep their numbers.
        QVERIFY(QFile::remove(path + ".1"));
        versions = KeptVersions::list(session.store);
        QCOMPARE(versions.size(), 2);
        QCOMPARE(versions.first().number, 2);
    }
};

QTEST_GUILESS_MAIN(TestStoreVersions)
#include "TestStoreVersions.moc"
