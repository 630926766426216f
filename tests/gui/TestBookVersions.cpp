// SPDX-License-Identifier: GPL-3.0-or-later

// No save drops rows it never showed: the question before a save that would replace unread rows, and the
// earlier versions every save keeps, loaded from the book at any time.
#include "accounts/AccountOperations.h"
#include "core/Gbk.h"
#include "gui/RecordBookWindow.h"
#include "gui/RecordTableView.h"
#include "widgets/TitleBar.h"

#include "support/TestEnvironment.h"
#include "support/WindowTestHelpers.h"

#include <QAccessible>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace
{
    const QString kConfirm = QStringLiteral("保存后会删除覆盖以前所有的内容，保存目前表内内容，是否保存？");
    const QString kClose = QStringLiteral("表格中有尚未保存的修改，是否保存后再关闭？");

    QPushButton* button(RecordBookWindow* book, const char* name)
    {
        return book->findChild<QPushButton*>(QString::fromUtf8(name));
    }

    // Saves one version of the store as another session would: a row per name, the name as 账号.
    void storeRows(const QList<Text>& names)
    {
        Session other = AccountOperations::openSession("abc", SecureBytes::fromByteArray(bookPassword()));
        QCOMPARE(other.store.save(
                     int(names.size()), 64, [&names](int i, PersonalStore::Values& values) { values[1] = names.at(i); },
                     true),
            StoreError::None);
    }

    // The 账号 of every row the store holds now.
    QList<Text> storedNames()
    {
        Session session = AccountOperations::openSession("abc", SecureBytes::fromByteArray(bookPassword()));
        QList<Text> names;
        session.store.load([](int) {}, [&names](const PersonalStore::Values& v) { names.append(v[1].toByteArray()); });
        return names;
    }

    QList<Text> tableNames(RecordBookWindow* book)
    {
        QList<Text> names;
        for (int r = 1; r <= book->table()->rowCount(); ++r) {
            names.append(book->table()->getCellText(r, 3));
        }
        return names;
    }

    void addRow(RecordBookWindow* book, const QString& name)
    {
        QTest::mouseClick(button(book, "按钮EX1新建"), Qt::LeftButton);
        book->table()->setCellText(book->table()->rowCount(), 3, Gbk::encode(name));
    }

    // A book signed in over a store of two rows, not yet read, with one new row typed in.
    RecordBookWindow* bookOverUnreadRows()
    {
        storeRows({ "old1", "old2" });
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addRow(book, QStringLiteral("new"));
        return book;
    }
} // namespace

class TestBookVersions : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { closeAllWindows(); }

    // 保存 over rows the table never showed asks first; each answer does what it says and nothing more.
    void saveAsksAboutUnreadRows_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("bodies");
        QTest::addColumn<QList<Text>>("table");
        QTest::addColumn<QList<Text>>("stored");
        const QString question = QStringLiteral("数据文件中有 2 行尚未读取。保存会用表中的 1 行替换它们。");
        const QList<Text> old { "old1", "old2" };
        QTest::newRow("先读取: loads, saves nothing")
            << QList<int> { 1 } << QStringList { question } << QList<Text> { "new", "old1", "old2" } << old;
        QTest::newRow("仍然保存") << QList<int> { 2, 1, 1 } << QStringList { question, kConfirm, "保存成功" }
                                  << QList<Text> { "new" } << QList<Text> { "new" };
        QTest::newRow("仍然保存, then 取消保存")
            << QList<int> { 2, 2 } << QStringList { question, kConfirm } << QList<Text> { "new" } << old;
        QTest::newRow("取消") << QList<int> { 3 } << QStringList { question } << QList<Text> { "new" } << old;
        QTest::newRow("box closed") << QList<int> { 0 } << QStringList { question } << QList<Text> { "new" } << old;
    }
    void saveAsksAboutUnreadRows()
    {
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, bodies);
        QFETCH(QList<Text>, table);
        QFETCH(QList<Text>, stored);
        TestEnvironment env;
        RecordBookWindow* book = bookOverUnreadRows();
        env.fakes.notices.clear();
        env.fakes.answers = answers;
        QTest::mouseClick(button(book, "按钮EX1保存"), Qt::LeftButton);
        QCOMPARE(env.fakes.bodies(), bodies);
        const NoticeRequest first = env.fakes.notices.first();
        QCOMPARE(first.heading, QStringLiteral("提示"));
        QCOMPARE(first.buttons,
            (QStringList { QStringLiteral("先读取"), QStringLiteral("仍然保存"), QStringLiteral("取消") }));
        QCOMPARE(tableNames(book), table);
        QCOMPARE(storedNames(), stored);

        // Once the rows were read or a save went through, 保存 asks only its usual question.
        env.fakes.notices.clear();
        env.fakes.answers = { 1, 1 };
        QTest::mouseClick(button(book, "按钮EX1保存"), Qt::LeftButton);
        if (table.size() > 1 || stored == table) {
            QCOMPARE(env.fakes.bodies(), (QStringList { kConfirm, QStringLiteral("保存成功") }));
            QCOMPARE(storedNames(), table);
        } else {
            QCOMPARE(env.fakes.bodies().first(), bodies.first());
        }
    }

    // Nothing to ask: the rows were read, or the store holds none.
    void noQuestionWithoutUnreadRows_data()
    {
        QTest::addColumn<QList<Text>>("stored");
        QTest::addColumn<bool>("read");
        QTest::newRow("read first") << QList<Text> { "old1" } << true;
        QTest::newRow("empty store") << QList<Text> {} << false;
    }
    void noQuestionWithoutUnreadRows()
    {
        QFETCH(QList<Text>, stored);
        QFETCH(bool, read);
        TestEnvironment env;
        storeRows(stored);
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        if (read) {
            QTest::mouseClick(button(book, "按钮EX1读取"), Qt::LeftButton);
        }
        addRow(book, QStringLiteral("new"));
        env.fakes.notices.clear();
        env.fakes.answers = { 1, 1 };
        QTest::mouseClick(button(book, "按钮EX1保存"), Qt::LeftButton);
        QCOMPARE(env.fakes.bodies(), (QStringList { kConfirm, QStringLiteral("保存成功") }));
        QCOMPARE(storedNames(), stored + QList<Text> { "new" });
    }

    // Closing with 保存 goes through the same question: 先读取 keeps the book open with every row, 仍然保存
    // saves and closes.
    void closingWithSaveAsksToo_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QList<Text>>("stored");
        QTest::newRow("先读取") << QList<int> { 1, 1 } << false << QList<Text> { "old1", "old2" };
        QTest::newRow("仍然保存") << QList<int> { 1, 2, 1, 1 } << true << QList<Text> { "new" };
        QTest::newRow("取消") << QList<int> { 1, 3 } << false << QList<Text> { "old1", "old2" };
    }
    void closingWithSaveAsksToo()
    {
        QFETCH(QList<int>, answers);
        QFETCH(bool, closes);
        QFETCH(QList<Text>, stored);
        TestEnvironment env;
        RecordBookWindow* book = bookOverUnreadRows();
        env.fakes.notices.clear();
        env.fakes.answers = answers;
        QTest::mouseClick(book->titleBar()->closeButton(), Qt::LeftButton);
        QCOMPARE(env.fakes.bodies().value(0), kClose);
        QCOMPARE(
            env.fakes.bodies().value(1), QStringLiteral("数据文件中有 2 行尚未读取。保存会用表中的 1 行替换它们。"));
        if (closes) {
            QTRY_VERIFY(!WindowFlow::instance().window(WindowKind::RecordBook));
        } else {
            QTest::qWait(10);
            QCOMPARE(WindowFlow::instance().window(WindowKind::RecordBook), book);
            QVERIFY(book->hasUnsavedChanges());
            QCOMPARE(book->table()->rowCount(), answers.at(1) == 1 ? 3 : 1);
        }
        QCOMPARE(storedNames(), stored);
    }

    // A wrong save is undone from the book: 较早版本… lists the kept versions, loads the chosen one as 读取
    // does (unsaved then), and a save puts it back.
    void earlierVersionUndoesAWrongSave()
    {
        TestEnvironment env;
        storeRows({ "a1", "a2", "a3" });
        storeRows({ "wrong" }); // the wrong save: the three rows are version 1 now
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        QPushButton* versions = button(book, "按钮EX1较早版本");
        QVERIFY(versions && versions->isVisible() && versions->isEnabled());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(versions);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("较早版本…"));

        env.fakes.notices.clear();
        env.fakes.answers = { 1 }; // 读取版本 1
        QTest::mouseClick(versions, Qt::LeftButton);
        QCOMPARE(env.fakes.notices.size(), 1);
        const NoticeRequest list = env.fakes.notices.first();
        QCOMPARE(list.heading, QStringLiteral("较早版本"));
        QCOMPARE(list.buttons.first(), QStringLiteral("读取版本 1"));
        QCOMPARE(list.buttons.last(), QStringLiteral("取消"));
        QVERIFY2(list.body.contains(QStringLiteral("，3 行")), qPrintable(list.body));
        QCOMPARE(tableNames(book), (QList<Text> { "a1", "a2", "a3" }));
        QVERIFY(book->hasUnsavedChanges());

        // The store's own row was never read: the save says what it replaces.
        env.fakes.notices.clear();
        env.fakes.answers = { 2, 1, 1 };
        QTest::mouseClick(button(book, "按钮EX1保存"), Qt::LeftButton);
        QCOMPARE(env.fakes.bodies(),
            (QStringList { QStringLiteral("数据文件中有 1 行尚未读取。保存会用表中的 3 行替换它们。"), kConfirm,
                QStringLiteral("保存成功") }));
        QCOMPARE(storedNames(), (QList<Text> { "a1", "a2", "a3" }));
        QVERIFY(!book->hasUnsavedChanges());

        // 取消 loads nothing.
        env.fakes.answers = { 4 };
        QTest::mouseClick(versions, Qt::LeftButton);
        QCOMPARE(env.fakes.notices.last().buttons.last(), QStringLiteral("取消"));
        QCOMPARE(book->table()->rowCount(), 3);
    }

    // Loading an earlier version hides no write of another copy: the save after it still asks about that write.
    void earlierVersionKeepsAnotherCopysWrite()
    {
        TestEnvironment env;
        storeRows({ "mine" });
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        QTest::mouseClick(button(book, "按钮EX1读取"), Qt::LeftButton);
        storeRows({ "theirs" });
        env.fakes.notices.clear();
        env.fakes.answers = { 1, 1, 2 }; // 读取版本 1, 确认保存, then 取消保存 at the question
        QTest::mouseClick(button(book, "按钮EX1较早版本"), Qt::LeftButton);
        QTest::mouseClick(button(book, "按钮EX1保存"), Qt::LeftButton);
        QCOMPARE(env.fakes.bodies().mid(1),
            (QStringList { kConfirm,
                QStringLiteral("数据文件在读取之后已被另一个程序修改，保存会覆盖那些修改。是否继续保存？") }));
        QCOMPARE(tableNames(book), (QList<Text> { "mine", "mine" }));
        QCOMPARE(storedNames(), QList<Text> { "theirs" });
    }
};

QTEST_MAIN(TestBookVersions)
#include "TestBookVersions.moc"
