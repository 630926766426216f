// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "core/FileLock.h"
#include "core/Gbk.h"
#include "store/PersonalStore.h"
#include "store/StoreFormat.h"

#include "support/Bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

// These declarations let the two types travel in QVariant, which QTest data columns and QFETCH
// need.
Q_DECLARE_METATYPE(StoreError)
Q_DECLARE_METATYPE(RecordBook::SaveOutcome)

namespace
{
    // A model with the book's ten columns and the given rows (columns 2 to 9).
    void fill(RecordTableModel& model, const QList<std::array<Text, 8>>& rows)
    {
        // Each array fills columns 2 to 9 of a new row, and appendRecord numbers the row.
        for (const auto& fields : rows) {
            RecordBook::appendRecord(model, fields);
        }
        // Every helper and test flushes after appending and before reading, so the appended rows
        // are in place when the checks run.
        model.flushDeferred();
    }

    // Fields are in column order 2 to 9. Only a null password takes the default: record("b") has
    // "b-pw", while record("b", "") has an empty password, because "" is not null.
    std::array<Text, 8> record(const Text& tag, const Text& password = {})
    {
        return { tag + "-kind", tag + "-name", password.isNull() ? tag + "-pw" : password, tag + "-phone",
            tag + "-mail", tag + "-id", tag + "-person", tag + ".example.com" };
    }

    // The book's ten columns, for tests that read the model as a view does.
    void addColumns(RecordTableModel& model)
    {
        for (int c = 1; c <= RecordTableModel::CellCount; ++c) {
            // Column numbers here are 1-based. The number column is plain, the button column is a
            // button, and every other column is editable.
            model.addColumn(50, QString::number(c),
                c == RecordBook::NumberColumn       ? RecordTableModel::ColumnKind::Plain
                    : c == RecordBook::ButtonColumn ? RecordTableModel::ColumnKind::Button
                                                    : RecordTableModel::ColumnKind::Editable);
        }
    }

    // Reads column c of every record row, with rows and columns both counted from 1.
    QList<Text> column(const RecordTableModel& model, int c)
    {
        QList<Text> texts;
        for (int r = 1; r <= model.recordRowCount(); ++r) {
            texts.append(model.cellText(r, c));
        }
        return texts;
    }
    // The personal store of account "abc", password "pw", in a folder of its own, and the book's way to it.
    struct BookStore {
        // dir is declared before access, so the folder exists when the store opens in it and
        // outlives the store when both are destroyed in reverse order.
        QTemporaryDir dir;
        PersonalStore access;

        // The store is opened in the constructor, so each test starts with a store ready for
        // saveRecordBook.
        BookStore() { access.open(dir.path(), "abc", SecureBytes::fromByteArray("pw")); }
    };

    bool saved(PersonalStore& store, const RecordTableModel& table, QString* error)
    {
        // Passes false as the third argument. Any outcome other than Saved, such as Failed,
        // Changed or PasswordChanged, counts as a failed save.
        return RecordBook::saveRecordBook(store, table, false, error) == RecordBook::SaveOutcome::Saved;
    }
} // namespace

class TestRecordBook : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // sodium_init must succeed before any store is opened. The lowest key-derivation cost
        // keeps each open and save fast. Both hold for every test, since this slot runs first.
        QVERIFY(sodium_init() >= 0);
        StoreFormat::setKdfCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    }

    void addRecordRowNumbersAfterTheLast_data()
    {
        QTest::addColumn<int>("existing");
        QTest::newRow("empty table") << 0;
        QTest::newRow("three rows") << 3;
    }
    void addRecordRowNumbersAfterTheLast()
    {
        QFETCH(int, existing);
        RecordTableModel model;
        for (int i = 0; i < existing; ++i) {
            RecordBook::addRecordRow(model);
        }
        // addRecordRow returns the 1-based number of the new row and writes that number as the
        // text of column 1. For example, after three rows it returns 4 and column 1 reads "4".
        const int n = RecordBook::addRecordRow(model);
        QCOMPARE(n, existing + 1);
        QCOMPARE(model.cellText(n, 1), QByteArray::number(existing + 1));
        // Every other field of the new row starts empty.
        for (int c = 2; c <= 9; ++c) {
            QVERIFY(model.cellText(n, c).isEmpty());
        }
    }

    void deleteSelectedRenumbers_data()
    {
        // Selected rows are 1-based. The expected names are what column 3 holds afterwards, in
        // order.
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QList<Text>>("remainingNames");
        QTest::newRow("rows 2 and 4 of five") << QList<int> { 2, 4 } << QList<Text> { "a-name", "c-name", "e-name" };
        QTest::newRow("nothing selected")
            << QList<int> {} << QList<Text> { "a-name", "b-name", "c-name", "d-name", "e-name" };
        QTest::newRow("all") << QList<int> { 1, 2, 3, 4, 5 } << QList<Text> {};
        QTest::newRow("first row") << QList<int> { 1 } << QList<Text> { "b-name", "c-name", "d-name", "e-name" };
    }
    void deleteSelectedRenumbers()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QList<Text>, remainingNames);
        RecordTableModel model;
        fill(model, { record("a"), record("b"), record("c"), record("d"), record("e") });
        for (int r : selected) {
            model.setRowSelected(r, true);
        }
        RecordBook::deleteSelectedRecords(model);

        // Remaining rows keep their order and their own data.
        QCOMPARE(column(model, 3), remainingNames);
        for (int r = 1; r <= model.recordRowCount(); ++r) {
            // Rows are renumbered from 1 with no gaps.
            QCOMPARE(model.cellText(r, 1), QByteArray::number(r));
            // The password follows its row: "c-name" chopped by 4 gives "c-", plus "pw" gives
            // "c-pw".
            QCOMPARE(model.cellText(r, 4), remainingNames.at(r - 1).chopped(4) + "pw");
            // The deletion also clears every selection mark.
            QVERIFY(!model.isRowSelected(r));
        }
    }

    // Hiding changes what the password column shows and nothing that it holds: an edit made while hiding
    // is the password when hiding ends.
    void hidingMasksTheDisplayOnly()
    {
        RecordTableModel model;
        addColumns(model);
        fill(model, { record("a", "pw"), record("b", ""), record("c", "p w") });
        RecordBook::setPasswordHiding(model, true);
        const QString mask = Gbk::decode(RecordBook::passwordMask());
        for (int r = 1; r <= 3; ++r) {
            // QModelIndex is 0-based, hence the minus one. The display shows the mask and
            // MaskedRole flags the cell. Column 3, at index 2, is never masked.
            const QModelIndex cell = model.index(r - 1, RecordBook::PasswordColumn - 1);
            QCOMPARE(cell.data(Qt::DisplayRole).toString(), mask);
            QVERIFY(cell.data(RecordTableModel::MaskedRole).toBool());
            QVERIFY(!model.index(r - 1, 2).data(RecordTableModel::MaskedRole).toBool());
        }
        // cellText still returns the real passwords, empty and blank-containing ones included.
        QCOMPARE(column(model, 4), (QList<Text> { "pw", "", "p w" }));
        // EditRole gives the real password, so an editor opened while hiding starts from the true
        // text.
        QCOMPARE(model.index(0, 3).data(Qt::EditRole).toString(), QStringLiteral("pw"));

        // An edit while hiding stores the typed text as the password, and the display stays
        // masked.
        QVERIFY(model.setData(model.index(1, 3), QStringLiteral("typed while hiding"), Qt::EditRole));
        QCOMPARE(model.index(1, 3).data(Qt::DisplayRole).toString(), mask);
        RecordBook::setPasswordHiding(model, false);
        // Ending hiding shows what was typed, not the mask.
        QCOMPARE(column(model, 4), (QList<Text> { "pw", "typed while hiding", "p w" }));
        QCOMPARE(model.index(1, 3).data(Qt::DisplayRole).toString(), QStringLiteral("typed while hiding"));
    }

    // Rows appended while hiding come in masked, their passwords whole.
    void appendWhileHidingKeepsPasswords()
    {
        RecordTableModel model;
        addColumns(model);
        // One empty row comes first, so the appended rows are numbered 2 and 3.
        RecordBook::addRecordRow(model);
        RecordBook::setPasswordHiding(model, true);
        RecordBook::appendRecord(model, record("x"));
        RecordBook::appendRecord(model, record("y"));
        model.flushDeferred();
        // The rows appended while hiding keep their real passwords.
        QCOMPARE(column(model, 4), (QList<Text> { "", "x-pw", "y-pw" }));
        // Index row 2 is model row 3, the row appended last. It shows the mask.
        QCOMPARE(model.index(2, 3).data().toString(), Gbk::decode(RecordBook::passwordMask()));
        QCOMPARE(model.cellText(3, 1), QByteArray::number(3));
    }

    void copyRule_data()
    {
        QTest::addColumn<Text>("cell");
        QTest::addColumn<bool>("copyable");
        // Text with an ASCII blank is not copyable, nor is an empty cell. A full-width blank
        // counts as text, and the mask is copyable.
        QTest::newRow("abc") << Text("abc") << true;
        QTest::newRow("a b") << Text("a b") << false;
        QTest::newRow("empty") << Text() << false;
        QTest::newRow("full-width blank counts as text") << gbk("a\u3000b") << true;
        QTest::newRow("mask") << Text("***********") << true;
    }
    void copyRule()
    {
        QFETCH(Text, cell);
        QFETCH(bool, copyable);
        QCOMPARE(RecordBook::isCopyable(cell), copyable);
    }

    void webAddress_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("opened"); // empty: not handed to the shell
        QTest::newRow("http") << "http://example.com/a?b=c"
                              << "http://example.com/a?b=c";
        QTest::newRow("https upper case") << "HTTPS://Example.com"
                                          << "https://example.com";
        QTest::newRow("bare host") << "www.example.com"
                                   << "http://www.example.com";
        QTest::newRow("bare host with path") << "example.com/login"
                                             << "http://example.com/login";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("file path") << "/etc/passwd"
                                   << "";
        QTest::newRow("windows path") << "C:\\Windows\\notepad.exe"
                                      << "";
        QTest::newRow("file scheme") << "file:///etc/passwd"
                                     << "";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
        QTest::newRow("single word") << "localhost"
                                     << "";
        QTest::newRow("command") << "calc.exe --x"
                                 << "";
    }
    void webAddress()
    {
        QFETCH(QString, cell);
        QFETCH(QString, opened);
        const auto url = RecordBook::webAddress(Gbk::encode(cell));
        // has_value must match whether an address was expected.
        QCOMPARE(url.has_value(), !opened.isEmpty());
        if (url) {
            QCOMPARE(url->toString(), opened);
        }
    }

    void saveThenLoadKeepsEveryByte()
    {
        QTemporaryDir dir;
        PersonalStore access;
        QCOMPARE(access.open(dir.path(), "abc", SecureBytes::fromByteArray("login password")), StoreError::None);

        RecordTableModel saved;
        // A 1024-byte cell is saved, while saveRefusesOversizedCellAndKeepsStore shows 1025 bytes
        // refused.
        const Text longCell(1024, 'x');
        // The second record mixes empty fields, a password with a blank, GBK text and the long
        // cell.
        fill(saved, { record("a"), { gbk("游戏"), "", "p w", "", longCell, "", gbk("张三"), "http://x.cn" } });
        QString error;
        QVERIFY2(::saved(access, saved, &error), qPrintable(error));

        RecordTableModel loaded;
        // Loading appends after existing rows, so saved row r becomes loaded row r + 1 and is
        // renumbered: saved row 1 reads "2" in column 1.
        RecordBook::addRecordRow(loaded); // loading appends after existing rows
        QVERIFY(RecordBook::loadRecordBook(access, loaded, &error));
        QCOMPARE(loaded.recordRowCount(), 3);
        for (int r = 1; r <= 2; ++r) {
            QCOMPARE(loaded.cellText(r + 1, 1), QByteArray::number(r + 1));
            for (int c = 2; c <= 9; ++c) {
                QCOMPARE(loaded.cellText(r + 1, c), saved.cellText(r, c));
            }
        }
    }

    // A long load: every row in its place, numbered after the rows already there, with its real password
    // also when hiding.
    void loadOfManyRowsKeepsEveryRowInPlace_data()
    {
        QTest::addColumn<bool>("hiding");
        QTest::newRow("passwords shown") << false;
        QTest::newRow("passwords hidden") << true;
    }
    void loadOfManyRowsKeepsEveryRowInPlace()
    {
        QFETCH(bool, hiding);
        BookStore book;
        // Ten thousand and one rows, so the load is checked on a large book.
        constexpr int count = 10001;
        RecordTableModel saved;
        QList<std::array<Text, 8>> records;
        for (int r = 0; r < count; ++r) {
            // Rows with r % 3 == 0 pass a null password and so get the default: row 0 has "0-pw".
            // The others get "pw" plus the row number.
            records.append(record(Text::number(r), r % 3 ? Text("pw") + Text::number(r) : Text()));
        }
        fill(saved, records);
        QString error;
        QVERIFY2(::saved(book.access, saved, &error), qPrintable(error));

        RecordTableModel loaded;
        // Two rows already present mean the loaded rows start at row 3 and are numbered from 3.
        fill(loaded, { record("kept 1"), record("kept 2") });
        RecordBook::setPasswordHiding(loaded, hiding);
        QVERIFY(RecordBook::loadRecordBook(book.access, loaded, &error));
        // Every row is checked, including in hiding mode, where cellText must still give the real
        // password.
        QCOMPARE(loaded.recordRowCount(), count + 2);
        for (int r = 1; r <= count; ++r) {
            const int row = r + 2;
            QCOMPARE(loaded.cellText(row, RecordBook::NumberColumn), Text::number(row));
            for (int c = 2; c <= 9; ++c) {
                QCOMPARE(loaded.cellText(row, c), saved.cellText(r, c));
            }
        }
    }

    // A save replaces every record: rows deleted since the last save do not come back.
    void saveReplacesEarlierRecords_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("all rows cleared") << 2 << 0;
        QTest::newRow("fewer rows") << 3 << 1;
        QTest::newRow("more rows") << 1 << 2;
    }
    void saveReplacesEarlierRecords()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        BookStore book;
        PersonalStore& access = book.access;
        QString error;
        // Two saves go into one store: first `before` rows named "old", then `after` rows named
        // "new". Only the second may remain.
        for (const auto& [rows, name] : { std::pair { before, "old" }, std::pair { after, "new" } }) {
            RecordTableModel model;
            QList<std::array<Text, 8>> records;
            for (int r = 0; r < rows; ++r) {
                records.append(record(Text(name) + Text::number(r)));
            }
            fill(model, records);
            QVERIFY2(saved(access, model, &error), qPrintable(error));
        }
        RecordTableModel loaded;
        QVERIFY(RecordBook::loadRecordBook(access, loaded, &error));
        QCOMPARE(loaded.recordRowCount(), after);
        for (int r = 1; r <= after; ++r) {
            // Loaded row 1 holds "new0-kind", row 2 "new1-kind".
            QCOMPARE(loaded.cellText(r, 2), Text("new") + Text::number(r - 1) + "-kind");
        }
    }

    void saveRefusesOversizedCellAndKeepsStore()
    {
        BookStore book;
        PersonalStore& access = book.access;
        const QTemporaryDir& dir = book.dir;
        RecordTableModel first;
        fill(first, { record("a") });
        QString error;
        QVERIFY(saved(access, first, &error));
        // The store's bytes after the first save, to compare with after the refused one.
        QFile file(PersonalStore::pathFor(dir.path(), "abc"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        RecordTableModel second;
        fill(second, { record("b"), record("c") });
        // One byte over the 1024 that saveThenLoadKeepsEveryByte accepts.
        second.setCellText(2, 7, Text(1025, 'y'));
        second.setCellText(2, 9, Text(2000, 'z')); // the message names the first one only
        QVERIFY(!saved(access, second, &error));
        // The message opens by saying the stored content is unchanged, then names row 2, column 7.
        QVERIFY(error.startsWith(QStringLiteral("保存失败，已保存的内容没有改动\n")));
        QVERIFY2(error.contains(QStringLiteral("第 2 行第 7 列")), qPrintable(error));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is byte for byte as before the refused save.
        QCOMPARE(file.readAll(), before);
    }

    // A save that cannot replace the store says why, or asks first, and leaves the file as it was.
    void saveKeepsAStoreItCannotReplace_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<RecordBook::SaveOutcome>("outcome");
        // A store the session's password does not open may be under another copy's new password: the save
        // asks for it and writes nothing.
        QTest::newRow("wrong password") << "wrong password" << RecordBook::SaveOutcome::PasswordChanged;
        QTest::newRow("another copy holds it") << "busy" << RecordBook::SaveOutcome::Failed;
    }
    void saveKeepsAStoreItCannotReplace()
    {
        QFETCH(QString, how);
        QFETCH(RecordBook::SaveOutcome, outcome);
        BookStore book;
        RecordTableModel first;
        fill(first, { record("a"), record("b") });
        QString reason;
        QVERIFY(saved(book.access, first, &reason));
        const QString path = PersonalStore::pathFor(book.dir.path(), "abc");
        const QByteArray bytes = readBytes(path);

        // A second store object stands for another session on the same file.
        PersonalStore session;
        FileLock holder(path);
        if (how == "busy") {
            QCOMPARE(session.open(book.dir.path(), "abc", SecureBytes::fromByteArray("pw")), StoreError::None);
            // For "busy", the session opens fine and then the lock is taken with no wait, so the
            // save finds the file held.
            QCOMPARE(holder.lock(0), FileLock::Result::Locked);
        } else {
            // For "wrong password", open reports WrongPassword and the save returns
            // PasswordChanged without writing.
            QCOMPARE(
                session.open(book.dir.path(), "abc", SecureBytes::fromByteArray("not pw")), StoreError::WrongPassword);
        }
        RecordTableModel second;
        fill(second, { record("c") });
        reason.clear();
        QCOMPARE(RecordBook::saveRecordBook(session, second, false, &reason), outcome);
        if (how == "busy") {
            QCOMPARE(reason, QStringLiteral("保存失败，已保存的内容没有改动\n数据文件正被另一个程序使用"));
        }
        // In both cases the file is unchanged.
        QCOMPARE(readBytes(path), bytes);
        holder.unlock();
        // The folder holds only the store file and its ".1" version, with no file left behind by
        // the failed save.
        QCOMPARE(
            QDir(book.dir.path()).entryList(QDir::Files), QStringList({ QFileInfo(path).fileName(), "abcdata.edb.1" }));
    }

    void loadReportsUnreadableStoreButNotMissingOne()
    {
        QTemporaryDir dir;
        RecordTableModel model;
        QString error;
        PersonalStore access;
        access.open(dir.path(), "abc", SecureBytes::fromByteArray("pw"));
        // With the store file removed, loading succeeds with no rows: a missing file is an empty
        // book, not an error.
        QVERIFY(QFile::remove(PersonalStore::pathFor(dir.path(), "abc")));
        QVERIFY(RecordBook::loadRecordBook(access, model, &error));
        QCOMPARE(model.recordRowCount(), 0);

        QFile garbage(PersonalStore::pathFor(dir.path(), "abc"));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("not a store at all");
        garbage.close();
        // A file that is not a store fails to load, with the corruption message, and the model
        // gains no rows.
        QVERIFY(!RecordBook::loadRecordBook(access, model, &error));
        QCOMPARE(error, QStringLiteral("读取失败：\n数据文件已损坏"));
        QCOMPARE(model.recordRowCount(), 0);
        // Not the version last seen here either: a save asks first.
        QCOMPARE(RecordBook::saveRecordBook(access, model, false, &error), RecordBook::SaveOutcome::Changed);
        QVERIFY(garbage.open(QIODevice::ReadOnly));
        QCOMPARE(garbage.readAll(), QByteArray("not a store at all"));
    }

    void wrongPasswordCannotReadTheBook()
    {
        QTemporaryDir dir;
        PersonalStore right;
        QCOMPARE(right.open(dir.path(), "abc", SecureBytes::fromByteArray("right")), StoreError::None);
        RecordTableModel model;
        fill(model, { record("secret") });
        QString error;
        QVERIFY(saved(right, model, &error));
        PersonalStore wrong;
        // Opening with another password reports WrongPassword, yet load is still called and must
        // fail without adding rows.
        QCOMPARE(wrong.open(dir.path(), "abc", SecureBytes::fromByteArray("wrong")), StoreError::WrongPassword);
        RecordTableModel other;
        QVERIFY(!RecordBook::loadRecordBook(wrong, other, &error));
        QCOMPARE(error, QStringLiteral("读取失败：\n密码无法打开数据文件"));
        QCOMPARE(other.recordRowCount(), 0);
    }

    // An unreadable store's question: the newest earlier version that opens, or a fresh start.
    void recoveryOffersWhatExists()
    {
        BookStore book;
        RecordTableModel model;
        fill(model, { record("kept") });
        QString error;
        QVERIFY(saved(book.access, model, &error));
        const QString path = PersonalStore::pathFor(book.dir.path(), "abc");
        // Overwriting the store with bytes that are not a store makes the next load fail.
        QVERIFY(writeBytes(path, "damaged"));
        StoreError cause = StoreError::None;
        // The fourth argument receives the cause of the failure, which needsRecovery then judges.
        QVERIFY(!RecordBook::loadRecordBook(book.access, model, &error, &cause));
        QVERIFY(RecordBook::needsRecovery(cause));
        // recoveryFor offers the newest earlier version that opens, here ".1", with three choices.
        RecordBook::Recovery recovery = RecordBook::recoveryFor(book.access, error);
        QCOMPARE(recovery.version, 1); // the empty store made at sign-in
        QVERIFY(recovery.body.startsWith(QStringLiteral("读取失败：\n数据文件已损坏\n可以读取 ")));
        QCOMPARE(recovery.buttons,
            QStringList(
                { QStringLiteral("读取较早版本"), QStringLiteral("改名后从空表开始"), QStringLiteral("取消") }));

        // With no earlier version left, version is 0 and only the fresh start and cancel remain.
        QVERIFY(QFile::remove(path + ".1"));
        recovery = RecordBook::recoveryFor(book.access, error);
        QCOMPARE(recovery.version, 0);
        QCOMPARE(recovery.body,
            QStringLiteral("读取失败：\n数据文件已损坏\n没有能打开的较早版本。可以把这个数据文件改名留存，从空表开始。"
                           "不会删除任何文件。"));
        QCOMPARE(recovery.buttons, QStringList({ QStringLiteral("改名后从空表开始"), QStringLiteral("取消") }));
        QString notice;
        // setStoreAside renames the file, reports the new name in notice, and lets the next load
        // start from an empty table.
        QVERIFY(RecordBook::setStoreAside(book.access, &notice, &error));
        QVERIFY(notice.startsWith(QStringLiteral("原数据文件已改名为 abcdata.edb.unreadable-")));
        QVERIFY(RecordBook::loadRecordBook(book.access, model, &error, &cause));
        // Busy is no fault of the store: no question, only the reason.
        QVERIFY(!RecordBook::needsRecovery(StoreError::Busy));
    }
};

// QTEST_GUILESS_MAIN runs the tests without a GUI application, since nothing here needs widgets.
QTEST_GUILESS_MAIN(TestRecordBook)
#include "TestRecordBook.moc"
