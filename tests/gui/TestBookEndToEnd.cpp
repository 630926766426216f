// SPDX-License-Identifier: GPL-3.0-or-later

// The book as a user meets it: closing with unsaved changes, and copied cells leaving the clipboard.
#include "core/Gbk.h"
#include "core/Platform.h"
#include "gui/LoginWindow.h"
#include "gui/RecordBookWindow.h"
#include "gui/RecordTableView.h"
#include "widgets/SecretClipboard.h"
#include "widgets/TitleBar.h"

#include "support/TestEnvironment.h"
#include "support/WindowTestHelpers.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace
{
    // The close question's exact body; questionsAsked counts notices carrying exactly this text.
    const QString kQuestion = QStringLiteral("表格中有尚未保存的修改，是否保存后再关闭？");

    // Each value names one action commandsAndUnsavedChanges performs between the saved start and
    // the close.
    enum class Command {
        Nothing,
        Add,
        EditCell,
        DeleteMarked,
        DeleteUnmarked,
        Import,
        ImportMissing,
        Clear,
        ClearEmpty,
        ClearThenLoad,
        LoadIntoRows,
        LoadIntoEmpty,
        SaveAfterAdd,
        SaveCancelled,
        SaveFailed,
        HidingOn,
        HidingOnAndOff,
        HidingAfterEdit,
        MarkRow,
        Export,
    };

    // Buttons are looked up by object name, so a renamed button yields null here.
    QPushButton* button(RecordBookWindow* book, const char* name)
    {
        return book->findChild<QPushButton*>(QString::fromUtf8(name));
    }

    // Takes the 1-based row and column the table's own methods use and turns them into the model's
    // 0-based index, so (1, 3) becomes model index (0, 2).
    QPoint cellCentre(RecordTableView* view, int row, int column)
    {
        return view->visualRect(view->model()->index(row - 1, column - 1)).center();
    }

    // Adds rows with the book's button and fills their fields ("<tag><column>").
    void addFilledRows(RecordBookWindow* book, const QStringList& tags)
    {
        RecordTableView* view = book->table();
        for (const QString& tag : tags) {
            QTest::mouseClick(button(book, "按钮EX1新建"), Qt::LeftButton);
            for (int c = 2; c <= 9; ++c) {
                view->setCellText(view->rowCount(), c, Gbk::encode(tag + QString::number(c)));
            }
        }
    }

    // Save with its confirmation and success box answered "yes".
    void save(RecordBookWindow* book, TestEnvironment& env)
    {
        // Queued answers are used in the order the boxes appear.
        env.fakes.answers = { 1, 1 };
        QTest::mouseClick(button(book, "按钮EX1保存"), Qt::LeftButton);
        QCOMPARE(env.fakes.notices.last().body, QStringLiteral("保存成功"));
    }

    void clickClose(RecordBookWindow* book)
    {
        QTest::mouseClick(book->titleBar()->closeButton(), Qt::LeftButton);
    }

    bool bookIsGone()
    {
        // Polls for up to two seconds, since the window may go only after the click has returned.
        return QTest::qWaitFor([] { return !WindowFlow::instance().window(WindowKind::RecordBook); }, 2000);
    }

    int questionsAsked(const TestEnvironment& env)
    {
        // Only notices whose body equals the question exactly are counted.
        return static_cast<int>(env.fakes.bodies().count(kQuestion));
    }

    // The rows the store holds, as a fresh book window loads them.
    int storedRows(TestEnvironment& env)
    {
        // Closing every window first means the fresh book shows only what load brings from the
        // store; answers are cleared so none left over reaches its boxes.
        closeAllWindows();
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        env.fakes.answers.clear();
        QTest::mouseClick(button(book, "按钮EX1读取"), Qt::LeftButton);
        const int rows = book->table()->rowCount();
        closeAllWindows();
        return rows;
    }
} // namespace

Q_DECLARE_METATYPE(Command)

class TestBookEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { closeAllWindows(); }

    // Each command against the definition of "changes the store does not have". The book starts from
    // two saved rows, or from an empty table (the store then holds nothing).
    void commandsAndUnsavedChanges_data()
    {
        QTest::addColumn<bool>("startEmpty");
        QTest::addColumn<Command>("command");
        QTest::addColumn<bool>("unsaved");
        QTest::newRow("nothing done") << true << Command::Nothing << false;
        QTest::newRow("nothing since the save") << false << Command::Nothing << false;
        QTest::newRow("add") << false << Command::Add << true;
        QTest::newRow("edit a cell") << false << Command::EditCell << true;
        QTest::newRow("delete marked rows") << false << Command::DeleteMarked << true;
        QTest::newRow("delete with no row marked") << false << Command::DeleteUnmarked << false;
        QTest::newRow("mark a row") << false << Command::MarkRow << false;
        QTest::newRow("import") << false << Command::Import << true;
        QTest::newRow("import of an unreadable file") << false << Command::ImportMissing << false;
        QTest::newRow("export") << false << Command::Export << false;
        QTest::newRow("clear") << false << Command::Clear << true;
        QTest::newRow("clear an empty table") << true << Command::ClearEmpty << false;
        QTest::newRow("clear, then load") << false << Command::ClearThenLoad << false;
        QTest::newRow("load into a table with rows") << false << Command::LoadIntoRows << true;
        QTest::newRow("load into an empty table") << true << Command::LoadIntoEmpty << false;
        // Saving after an add makes the table and the store match again.
        QTest::newRow("save") << false << Command::SaveAfterAdd << false;
        QTest::newRow("save cancelled") << false << Command::SaveCancelled << true;
        QTest::newRow("save failed") << false << Command::SaveFailed << true;
        // Hiding on, or on and back off, changes only what the view shows, so nothing becomes
        // unsaved.
        QTest::newRow("hiding on") << false << Command::HidingOn << false;
        QTest::newRow("hiding on and off") << false << Command::HidingOnAndOff << false;
        QTest::newRow("hiding on after an edit") << false << Command::HidingAfterEdit << true;
    }
    void commandsAndUnsavedChanges()
    {
        QFETCH(bool, startEmpty);
        QFETCH(Command, command);
        QFETCH(bool, unsaved);

        TestEnvironment env;
        const QString exchange = env.path("exchange.txt");
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        RecordTableView* view = book->table();
        if (!startEmpty) {
            addFilledRows(book, { QStringLiteral("甲"), QStringLiteral("乙") });
            // The two rows are also exported to exchange.txt before the save, giving Import a file
            // of two rows to add.
            env.fakes.exportChoices = { exchange };
            QTest::mouseClick(button(book, "按钮EX1导出账号密码"), Qt::LeftButton);
            save(book, env);
        }
        // Every command starts from a state with nothing unsaved, so any change comes from the
        // command alone.
        QVERIFY(!book->hasUnsavedChanges());

        // Answers left over from the save are dropped before the command runs.
        env.fakes.answers.clear();
        switch (command) {
        case Command::Nothing:
            break;
        case Command::Add:
            QTest::mouseClick(button(book, "按钮EX1新建"), Qt::LeftButton);
            break;
        case Command::EditCell: {
            // The double-click opens an editor on row 1, column 3, and the release completes the
            // click before typing starts.
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, 1, 3));
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, cellCentre(view, 1, 3));
            auto* editor = view->viewport()->findChild<QLineEdit*>();
            QVERIFY(editor);
            QTRY_VERIFY(editor->hasFocus());
            editor->selectAll();
            QTest::keyClicks(editor, QStringLiteral("changed"));
            QTest::keyClick(editor, Qt::Key_Return);
            // Return commits the edit, so the cell holds "changed", a value the store does not
            // have.
            QTRY_VERIFY(!view->isEditing());
            QCOMPARE(view->getCellText(1, 3), QByteArray("changed"));
            break;
        }
        case Command::MarkRow:
        case Command::DeleteMarked:
            // A click on row 2 marks it; marking alone must leave nothing unsaved.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, 2, 2));
            QVERIFY(view->isRowSelected(2));
            if (command == Command::DeleteMarked) {
                QTest::mouseClick(button(book, "按钮EX1删除该行"), Qt::LeftButton);
                QCOMPARE(view->rowCount(), 1);
            }
            break;
        case Command::DeleteUnmarked:
            // With no row marked, delete removes nothing and the count stays at 2.
            QTest::mouseClick(button(book, "按钮EX1删除该行"), Qt::LeftButton);
            QCOMPARE(view->rowCount(), 2);
            break;
        case Command::Import:
            env.fakes.importChoices = { exchange };
            QTest::mouseClick(button(book, "按钮EX1导入账号密码"), Qt::LeftButton);
            // The two exported rows join the two present: 2 + 2 = 4.
            QCOMPARE(view->rowCount(), 4);
            break;
        case Command::ImportMissing:
            env.fakes.importChoices = { env.path("missing.txt") };
            QTest::mouseClick(button(book, "按钮EX1导入账号密码"), Qt::LeftButton);
            // A failed import changes no rows and so leaves nothing unsaved.
            QCOMPARE(env.fakes.notices.last().body, QStringLiteral("导入失败：无法读取该文件"));
            break;
        case Command::Export:
            env.fakes.exportChoices = { env.path("again.txt") };
            QTest::mouseClick(button(book, "按钮EX1导出账号密码"), Qt::LeftButton);
            // Export reports its row count and the native path; it writes a file but leaves the
            // table as it was.
            QCOMPARE(env.fakes.notices.last().body,
                QStringLiteral("已导出 %1 行到：\n%2")
                    .arg(view->rowCount())
                    .arg(QDir::toNativeSeparators(env.path("again.txt"))));
            break;
        case Command::Clear:
        case Command::ClearEmpty:
        case Command::ClearThenLoad:
            QTest::mouseClick(button(book, "按钮EX1清除所有"), Qt::LeftButton);
            QCOMPARE(view->rowCount(), 0);
            if (command == Command::ClearThenLoad) {
                QTest::mouseClick(button(book, "按钮EX1读取"), Qt::LeftButton);
                // Loading after the clear brings back exactly the two saved rows, so the table
                // matches the store again.
                QCOMPARE(view->rowCount(), 2);
            }
            break;
        case Command::LoadIntoRows:
        case Command::LoadIntoEmpty:
            QTest::mouseClick(button(book, "按钮EX1读取"), Qt::LeftButton);
            // Load appends the stored rows: 2 present + 2 stored = 4, which is unsaved; from an
            // empty start the store holds nothing and the table stays at 0.
            QCOMPARE(view->rowCount(), startEmpty ? 0 : 4);
            break;
        case Command::SaveAfterAdd:
            QTest::mouseClick(button(book, "按钮EX1新建"), Qt::LeftButton);
            save(book, env);
            break;
        case Command::SaveCancelled:
        case Command::SaveFailed:
            QTest::mouseClick(button(book, "按钮EX1新建"), Qt::LeftButton);
            if (command == Command::SaveFailed) {
                view->setCellText(3, 2, Text(2000, 'x')); // longer than a field holds
            }
            // Answer 2 cancels the save's confirmation; answer 1 confirms it, and the long cell
            // then makes the save fail.
            env.fakes.answers = { command == Command::SaveCancelled ? 2 : 1 };
            QTest::mouseClick(button(book, "按钮EX1保存"), Qt::LeftButton);
            if (command == Command::SaveFailed) {
                QVERIFY(env.fakes.notices.last().body.startsWith(QStringLiteral("保存失败")));
            }
            break;
        case Command::HidingOn:
        case Command::HidingOnAndOff:
            setHiding(book, true);
            // Hiding puts a mask over column 4 in the view, which this test treats as no change to
            // the data.
            QCOMPARE(shownText(view, 1, 4), QStringLiteral("***********"));
            if (command == Command::HidingOnAndOff) {
                setHiding(book, false);
            }
            break;
        case Command::HidingAfterEdit:
            // The edit is unsaved before hiding goes on, and hiding must not wipe that state.
            typeIntoCell(view, 1, 5, QStringLiteral("555"));
            setHiding(book, true);
            break;
        }
        QCOMPARE(book->hasUnsavedChanges(), unsaved);

        // Closing asks exactly when something is unsaved; "取消" keeps the window and the table.
        env.fakes.notices.clear();
        // 3 picks 取消, the third button, if the question is asked.
        env.fakes.answers = { 3 };
        const int rows = view->rowCount();
        clickClose(book);
        QCOMPARE(questionsAsked(env), unsaved ? 1 : 0);
        if (unsaved) {
            // A short wait lets any queued close happen before the window is checked for.
            QTest::qWait(10);
            QCOMPARE(WindowFlow::instance().window(WindowKind::RecordBook), book);
            QCOMPARE(view->rowCount(), rows);
        } else {
            // With nothing unsaved no question is asked and the window closes.
            QVERIFY(bookIsGone());
        }
    }

    void answersToTheQuestion_data()
    {
        // Answers are taken in box order, 1 to 3 picking 保存, 不保存 and 取消 and 0 closing the box;
        // bodies lists each box's expected opening text, stored the rows the store holds
        // afterwards.
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("longCell");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QStringList>("bodies");
        const QString confirm = QStringLiteral("保存后会删除覆盖以前所有的内容，保存目前表内内容，是否保存？");
        // 保存, yes to the confirmation, then the success box: the window closes and both rows are
        // stored.
        QTest::newRow("save") << QList<int> { 1, 1, 1 } << false << true << 2
                              << QStringList { kQuestion, confirm, QStringLiteral("保存成功") };
        QTest::newRow("save, its confirmation cancelled")
            << QList<int> { 1, 2 } << false << false << 0 << QStringList { kQuestion, confirm };
        // The 1025-byte cell makes the save fail after the confirmation, so the window stays and
        // nothing is stored.
        QTest::newRow("save fails") << QList<int> { 1, 1, 1 } << true << false << 0
                                    << QStringList { kQuestion, confirm, QStringLiteral("保存失败") };
        QTest::newRow("do not save") << QList<int> { 2 } << false << true << 0 << QStringList { kQuestion };
        QTest::newRow("cancel") << QList<int> { 3 } << false << false << 0 << QStringList { kQuestion };
        // Closing the question box has the same effect as 取消.
        QTest::newRow("box closed") << QList<int> { 0 } << false << false << 0 << QStringList { kQuestion };
    }
    void answersToTheQuestion()
    {
        QFETCH(QList<int>, answers);
        QFETCH(bool, longCell);
        QFETCH(bool, closes);
        QFETCH(int, stored);
        QFETCH(QStringList, bodies);

        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addFilledRows(book, { QStringLiteral("甲"), QStringLiteral("乙") });
        if (longCell) {
            book->table()->setCellText(2, 9, Text(1025, 'u'));
        }
        int waitCursorsOverBoxes = 0;
        // Counts boxes shown while an override cursor is set; the check below allows none.
        env.fakes.onNotice
            = [&](const NoticeRequest&) { waitCursorsOverBoxes += QGuiApplication::overrideCursor() != nullptr; };
        env.fakes.notices.clear();
        env.fakes.answers = answers;
        clickClose(book);

        QCOMPARE(env.fakes.notices.size(), bodies.size());
        const NoticeRequest question = env.fakes.notices.first();
        QCOMPARE(question.heading, QStringLiteral("提示"));
        QCOMPARE(question.buttons,
            (QStringList { QStringLiteral("保存"), QStringLiteral("不保存"), QStringLiteral("取消") }));
        for (qsizetype i = 0; i < bodies.size(); ++i) {
            // Each body need only start with its expected text, so a body that goes on past that
            // start still matches.
            QVERIFY2(env.fakes.notices.at(i).body.startsWith(bodies.at(i)), qPrintable(env.fakes.notices.at(i).body));
        }
        QCOMPARE(waitCursorsOverBoxes, 0);
        QVERIFY(!QGuiApplication::overrideCursor());
        if (closes) {
            QVERIFY(bookIsGone());
        } else {
            QTest::qWait(10);
            QCOMPARE(WindowFlow::instance().window(WindowKind::RecordBook), book);
            // A window kept open keeps both its unsaved state and its two rows.
            QVERIFY(book->hasUnsavedChanges());
            QCOMPARE(book->table()->rowCount(), 2);
        }
        // Counting stops before storedRows opens windows and boxes of its own.
        env.fakes.onNotice = nullptr;
        QCOMPARE(storedRows(env), stored);
    }

    // In hiding mode the table shows masks: the save from the question must store the passwords.
    void savingFromTheQuestionInHidingMode_data()
    {
        QTest::addColumn<bool>("saveFails");
        QTest::newRow("saved") << false;
        QTest::newRow("save fails") << true;
    }
    void savingFromTheQuestionInHidingMode()
    {
        QFETCH(bool, saveFails);
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addFilledRows(book, { QStringLiteral("甲") });
        if (saveFails) {
            // The 1025-byte cell in column 9 makes the save fail.
            book->table()->setCellText(1, 9, Text(1025, 'u'));
        }
        // Hiding goes on after the rows are filled, so the view shows masks when the question's
        // save runs.
        setHiding(book, true);
        env.fakes.answers = { 1, 1, 1 };
        clickClose(book);
        if (saveFails) {
            QTest::qWait(10);
            QCOMPARE(WindowFlow::instance().window(WindowKind::RecordBook), book);
            QVERIFY(book->isHiding());
            // After the failed save the book stays in hiding, the mask still shown and the save
            // button disabled.
            QCOMPARE(shownText(book->table(), 1, 4), QStringLiteral("***********"));
            QVERIFY(!button(book, "按钮EX1保存")->isEnabled());
            setHiding(book, false);
            // Turning hiding off shows the real value, so the mask never replaced the cell's text.
            QCOMPARE(book->table()->getCellText(1, 4), Gbk::encode(QStringLiteral("甲4")));
            return;
        }
        QVERIFY(bookIsGone());
        book = openBook();
        setHiding(book, false);
        QTest::mouseClick(button(book, "按钮EX1读取"), Qt::LeftButton);
        QCOMPARE(book->table()->rowCount(), 1);
        // The reloaded row holds the real password, not the mask the view showed when it was
        // saved.
        QCOMPARE(book->table()->getCellText(1, 4), Gbk::encode(QStringLiteral("甲4")));
    }

    // A copied cell is marked secret and leaves the clipboard after the configured delay (ticks of the
    // test clock here), unless the clipboard holds something else by then.
    void copiedCellLeavesTheClipboard_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("copyElsewhere");
        QTest::addColumn<bool>("cleared");
        // With no ini file the delay is 30 seconds; 清除秒数=5 sets 5; 0 turns clearing off.
        QTest::newRow("default delay") << QByteArray() << 30 << false << true;
        QTest::newRow("set delay") << Gbk::encode(QStringLiteral("[剪贴板]\r\n清除秒数=5\r\n")) << 5 << false << true;
        QTest::newRow("another copy is kept") << QByteArray() << 30 << true << false;
        QTest::newRow("clearing off") << Gbk::encode(QStringLiteral("[剪贴板]\r\n清除秒数=0\r\n")) << 0 << false
                                      << false;
    }
    void copiedCellLeavesTheClipboard()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, seconds);
        QFETCH(bool, copyElsewhere);
        QFETCH(bool, cleared);
        TestEnvironment env;
        if (!ini.isEmpty()) {
            // The settings file is written in GBK before the book opens.
            QFile file(env.path(QStringLiteral("M配置.ini")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(ini);
        }
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addFilledRows(book, { QStringLiteral("甲") });
        RecordTableView* view = book->table();
        // Starting from an empty clipboard, any text found afterwards came from the copy.
        QGuiApplication::clipboard()->clear();

        // The double-click on row 1, column 4 copies its text, "甲4".
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, 1, 4));
        QClipboard* clipboard = QGuiApplication::clipboard();
        QCOMPARE(clipboard->text(), QStringLiteral("甲4"));
        // Marked secret in the system's own forms (x-kde-passwordManagerHint on Linux, the history and cloud
        // formats on Windows).
        QMimeData marks;
        // Fills marks with the formats the platform uses to flag a secret; each one must also be
        // on the clipboard with the same data.
        Platform::markClipboardSecret(marks);
        QVERIFY(!marks.formats().isEmpty());
        for (const QString& format : marks.formats()) {
            QCOMPARE(clipboard->mimeData()->data(format), marks.data(format));
        }
        const int delay = book->secretClipboard()->clearDelay();
        // Seconds turn into test clock ticks: 5 seconds is 5 × tickMs milliseconds, and 0 stays 0.
        QCOMPARE(delay, seconds * appState().services.tickMs);
        if (copyElsewhere) {
            clipboard->setText(QStringLiteral("mine"));
        }
        // Well past the delay.
        QTest::qWait(delay + 200);
        // The clipboard is emptied only when a delay is set and it still holds the copy.
        QCOMPARE(clipboard->text().isEmpty(), cleared);
        if (!cleared) {
            // Otherwise it keeps the other text or, with clearing off, the copy itself.
            QCOMPARE(clipboard->text(), copyElsewhere ? QStringLiteral("mine") : QStringLiteral("甲4"));
        }
    }

    // Load and import show the wait cursor while their rows arrive, and take it away before any box.
    void longCommandsShowTheWaitCursor_data()
    {
        QTest::addColumn<bool>("import");
        QTest::newRow("load") << false;
        QTest::newRow("import") << true;
    }
    void longCommandsShowTheWaitCursor()
    {
        QFETCH(bool, import);
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addFilledRows(book, { QStringLiteral("甲"), QStringLiteral("乙") });
        const QString exchange = env.path("exchange.txt");
        env.fakes.exportChoices = { exchange };
        QTest::mouseClick(button(book, "按钮EX1导出账号密码"), Qt::LeftButton);
        // Saved after the export, so the store holds the same two rows that load brings back.
        save(book, env);
        QVERIFY(!QGuiApplication::overrideCursor());

        QList<Qt::CursorShape> shapes;
        // Records the override cursor's shape at each insertion of rows, or the arrow when no
        // override is set.
        connect(book->table()->model(), &QAbstractItemModel::rowsInserted, this, [&shapes] {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            shapes.append(cursor ? cursor->shape() : Qt::ArrowCursor);
        });
        env.fakes.importChoices = { exchange };
        QTest::mouseClick(button(book, import ? "按钮EX1导入账号密码" : "按钮EX1读取"), Qt::LeftButton);
        // Load adds the two stored rows and import the two exported rows, each to the two present:
        // 4.
        QCOMPARE(book->table()->rowCount(), 4);
        QVERIFY(!shapes.isEmpty());
        for (Qt::CursorShape shape : shapes) {
            QCOMPARE(shape, Qt::WaitCursor);
        }
        // The wait cursor is gone once the command has returned.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // Whatever is left of a copy goes when the book closes, and with it the program.
    void copyLeavesWhenTheBookCloses()
    {
        TestEnvironment env;
        QFile file(env.path(QStringLiteral("M配置.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // With clearing after a delay off, only the close can empty the clipboard.
        file.write(Gbk::encode(QStringLiteral("[剪贴板]\r\n清除秒数=0\r\n")));
        file.close();
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addFilledRows(book, { QStringLiteral("甲") });
        save(book, env);
        RecordTableView* view = book->table();
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, 1, 3));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("甲3"));
        clickClose(book);
        QVERIFY(bookIsGone());
        // Runs the pending deferred deletions so objects removed with deleteLater are gone before
        // the clipboard is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    }
};

QTEST_MAIN(TestBookEndToEnd)
#include "TestBookEndToEnd.moc"
