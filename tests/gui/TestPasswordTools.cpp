// SPDX-License-Identifier: GPL-3.0-or-later

// The password generator of the row menu, the password check and the marks of numbers that cannot be right,
// through the real book window.
#include "book/PasswordCheck.h"
#include "book/PasswordGenerator.h"
#include "core/Gbk.h"
#include "gui/PasswordCheckDialog.h"
#include "gui/PasswordGeneratorDialog.h"
#include "gui/RecordBookWindow.h"
#include "gui/RecordTableDelegate.h"
#include "gui/RecordTableView.h"
#include "gui/RowMenu.h"

#include "support/TestEnvironment.h"
#include "support/WindowTestHelpers.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QToolTip>

namespace
{
    // One-based column of the password field, the numbering that getCellText, setCellText and
    // shownText use. Model indexes take it minus one, so the password is model column 3.
    constexpr int PasswordColumn = 4;

    // Turns the one-based row and column of the view helpers into the zero-based model index. Row
    // 1, column 4 becomes index (0, 3), and its centre is a point in viewport coordinates that
    // mouse clicks can use.
    QPoint cellCentre(RecordTableView* view, int row, int column)
    {
        return view->visualRect(view->model()->index(row - 1, column - 1)).center();
    }

    // Rows of (category, account, password); the other fields stay empty.
    void addRows(RecordBookWindow* book, const QList<QStringList>& rows)
    {
        // Each entry first clicks 新建, then fills the row that click added. That row is found as
        // rowCount() right after the click, so rows are filled in order at the end of the table.
        RecordTableView* view = book->table();
        for (const QStringList& row : rows) {
            QTest::mouseClick(book->findChild<QPushButton*>(QStringLiteral("按钮EX1新建")), Qt::LeftButton);
            const int r = view->rowCount();
            // The fields go in from column 2: category to 2, account to 3 and password to 4. An
            // entry with only two fields leaves the password empty. Text is stored as GBK bytes
            // through Gbk::encode, which is why the comparisons below read bytes back.
            for (int c = 0; c < row.size(); ++c) {
                view->setCellText(r, c + 2, Gbk::encode(row.at(c)));
            }
        }
    }

    // Looks up a dialog control by object name. A missing one is reported as a test failure that
    // carries the name it looked for.
    template <typename T> T* part(QWidget* dialog, const char* name)
    {
        T* found = dialog->findChild<T*>(QString::fromUtf8(name));
        if (!found) {
            QTest::qFail(name, __FILE__, __LINE__);
        }
        return found;
    }

    // The row menu of a cell, opened by a real right-click.
    QMenu* openRowMenu(RecordBookWindow* book, int row, int column)
    {
        // The menu object is fetched before the click so that the wait can watch its visibility.
        // qWaitFor keeps processing events until the menu shows or its default timeout passes.
        QMenu* menu = book->rowMenu()->menu();
        QTest::mouseClick(book->table()->viewport(), Qt::RightButton, {}, cellCentre(book->table(), row, column));
        if (!QTest::qWaitFor([menu] { return menu->isVisible(); })) {
            QTest::qFail("the row menu did not open", __FILE__, __LINE__);
        }
        return menu;
    }

    // Opens the menu on the password cell of the given row and picks 生成密码. It returns null when no
    // visible generator dialog appears in time, so callers QVERIFY the result before using it.
    PasswordGeneratorDialog* generatorFor(RecordBookWindow* book, int row)
    {
        clickMenuItem(openRowMenu(book, row, PasswordColumn), QStringLiteral("生成密码"));
        PasswordGeneratorDialog* dialog = nullptr;
        // The dialog is looked up on every poll, because it only exists once the menu item has
        // run.
        const bool shown = QTest::qWaitFor([&] {
            dialog = book->findChild<PasswordGeneratorDialog*>();
            return dialog && dialog->isVisible();
        });
        return shown ? dialog : nullptr;
    }

    PasswordCheckDialog* runCheck(RecordBookWindow* book)
    {
        // The dialog must exist as soon as the click returns. The wait then lasts until it is
        // visible and isChecking() is false, so the findings list is read only after the check has
        // finished.
        QTest::mouseClick(book->findChild<QPushButton*>(QStringLiteral("按钮EX1密码体检")), Qt::LeftButton);
        PasswordCheckDialog* dialog = book->findChild<PasswordCheckDialog*>();
        if (!dialog || !QTest::qWaitFor([dialog] { return dialog->isVisible() && !dialog->isChecking(); })) {
            QTest::qFail("the password check did not finish", __FILE__, __LINE__);
        }
        return dialog;
    }

    QStringList lines(PasswordCheckDialog* dialog)
    {
        // Flattens each findings row into its cells joined by '|'. For example, a row with four
        // cells becomes "第 2 行|邮箱|bob|密码为空", so a whole result list can be compared in one
        // QCOMPARE.
        QAbstractItemModel* model = dialog->findingsList()->model();
        QStringList all;
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c) {
                cells.append(model->index(r, c).data().toString());
            }
            all.append(cells.join(QLatin1Char('|')));
        }
        return all;
    }

    // Every file of the run directory with its size and time, to see that nothing was written.
    QStringList runDirectoryState(const TestEnvironment& env)
    {
        QStringList state;
        // Lists name, size and modification time in milliseconds for each plain file, hidden files
        // included; subfolders are not listed. Equal lists before and after an action show that no
        // file was added, grown, shrunk or touched.
        for (const QFileInfo& file : QDir(env.dir.path()).entryInfoList(QDir::Files | QDir::Hidden)) {
            state.append(QStringLiteral("%1 %2 %3")
                             .arg(file.fileName())
                             .arg(file.size())
                             .arg(file.lastModified().toMSecsSinceEpoch()));
        }
        return state;
    }
} // namespace

class TestPasswordTools : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test function and every data row. It closes all windows, so each case opens
    // a fresh book.
    void cleanup() { closeAllWindows(); }

    void generatorFillsThePasswordCellAsAnEdit()
    {
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        // Two rows are saved first, so hasUnsavedChanges() starts false. Filling a password later
        // has to turn it true, just like any other edit.
        addRows(book, { { "邮箱", "alice", "old" }, { "游戏", "bob", "keep" } });
        QTest::mouseClick(book->findChild<QPushButton*>(QStringLiteral("按钮EX1保存")), Qt::LeftButton);
        QVERIFY(!book->hasUnsavedChanges());

        // Only a password cell's menu offers it.
        QMenu* menu = openRowMenu(book, 1, 3);
        // A right-click on the account column (3) offers only 删除 and 撤销新建. The generator item
        // appears only on the password column.
        QCOMPARE(visibleItems(menu), (QStringList { "删除", "撤销新建" }));
        menu->hide();
        PasswordGeneratorDialog* dialog = generatorFor(book, 1);
        QVERIFY(dialog);
        QVERIFY(dialog->isModal());
        // The dialog opens with length 16 and a password of that length already generated, before
        // any button is pressed.
        QCOMPARE(part<QSpinBox>(dialog, "lengthBox")->value(), 16);
        QLineEdit* shown = part<QLineEdit>(dialog, "passwordBox");
        QCOMPARE(shown->text().size(), 16);

        // Length 24 typed, no symbols, no look-alikes.
        QSpinBox* length = part<QSpinBox>(dialog, "lengthBox");
        length->setFocus();
        // Ctrl+A selects the spin box's text, so typing "24" replaces 16 instead of appending to
        // it.
        QTest::keyClick(length, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(length, QStringLiteral("24"));
        QCOMPARE(length->value(), 24);
        // Each click at (8, 8) toggles one box. After these two clicks the regenerated password
        // must hold only letters and digits, and none of 0, O, 1, l or I, as the loop below checks
        // character by character.
        QTest::mouseClick(part<QCheckBox>(dialog, "symbolsBox"), Qt::LeftButton, {}, QPoint(8, 8));
        QTest::mouseClick(part<QCheckBox>(dialog, "lookAlikesBox"), Qt::LeftButton, {}, QPoint(8, 8));
        const QString before = shown->text();
        QTest::mouseClick(part<QPushButton>(dialog, "regenerateButton"), Qt::LeftButton);
        const QString password = shown->text();
        // Regenerate must produce a different text. With 24 characters drawn again, a repeat of
        // the earlier password is not expected.
        QVERIFY(password != before);
        QCOMPARE(password.size(), 24);
        for (const QChar c : password) {
            QVERIFY2(c.isLetterOrNumber() && !QStringLiteral("0O1lI").contains(c), qPrintable(password));
        }

        // Fill closes the dialog and writes the password to row 1 only. Row 2 keeps "keep", and
        // the book counts the write as an unsaved edit. toLatin1 matches the cell bytes because
        // the password is plain ASCII.
        QTest::mouseClick(part<QPushButton>(dialog, "fillButton"), Qt::LeftButton);
        QTRY_VERIFY(!book->findChild<PasswordGeneratorDialog*>());
        QCOMPARE(book->table()->getCellText(1, PasswordColumn), password.toLatin1());
        QCOMPARE(book->table()->getCellText(2, PasswordColumn), QByteArray("keep"));
        QVERIFY(book->hasUnsavedChanges());
    }

    void cancelAndNoKindWriteNothing()
    {
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addRows(book, { { "邮箱", "alice", "old" } });
        PasswordGeneratorDialog* dialog = generatorFor(book, 1);
        QVERIFY(dialog);
        // Unticking all four character-kind boxes leaves nothing to draw from. The password box is
        // empty, Fill is disabled and kindsHint shows. Ticking one kind again (upper) enables Fill
        // and hides the hint.
        for (const char* name : { "digitsBox", "lowerBox", "upperBox", "symbolsBox" }) {
            QTest::mouseClick(part<QCheckBox>(dialog, name), Qt::LeftButton, {}, QPoint(8, 8));
        }
        QVERIFY(part<QLineEdit>(dialog, "passwordBox")->text().isEmpty());
        QVERIFY(!part<QPushButton>(dialog, "fillButton")->isEnabled());
        QVERIFY(part<QLabel>(dialog, "kindsHint")->isVisible());
        QTest::mouseClick(part<QCheckBox>(dialog, "upperBox"), Qt::LeftButton, {}, QPoint(8, 8));
        QVERIFY(part<QPushButton>(dialog, "fillButton")->isEnabled());
        QVERIFY(!part<QLabel>(dialog, "kindsHint")->isVisible());
        // Cancel closes the dialog without writing, so the cell still holds "old".
        QTest::mouseClick(part<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
        QTRY_VERIFY(!book->findChild<PasswordGeneratorDialog*>());
        QCOMPARE(book->table()->getCellText(1, PasswordColumn), QByteArray("old"));
    }

    // An editing command: in hiding mode there is no menu, and the command itself refuses.
    void generatorIsRefusedInHidingMode()
    {
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addRows(book, { { "邮箱", "alice", "old" } });
        setHiding(book, true);
        RecordTableView* view = book->table();
        // With hiding on, a right-click on the password cell opens no menu. processEvents lets any
        // pending popup appear before visibility is checked.
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, cellCentre(view, 1, PasswordColumn));
        QCoreApplication::processEvents();
        QVERIFY(!book->rowMenu()->menu()->isVisible());
        // Calling the command directly, without the menu, must also show no dialog. The cell is
        // read only after hiding ends, because shownText would only show the mask.
        book->generatePassword(1);
        QCoreApplication::processEvents();
        QVERIFY(!book->findChild<PasswordGeneratorDialog*>());
        setHiding(book, false);
        QCOMPARE(view->getCellText(1, PasswordColumn), QByteArray("old"));
    }

    // Lines name the row, its category and account and the reason; choosing one goes to the row. Enter in the
    // list, a double-click and the button all choose.
    void checkListsRowsAndGoesToTheChosenOne_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Enter") << "Enter";
        QTest::newRow("double-click") << "double-click";
        QTest::newRow("button") << "button";
    }
    void checkListsRowsAndGoesToTheChosenOne()
    {
        QFETCH(QString, how);
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        QList<QStringList> rows;
        // Sixty rows, each with its own strong password. List indexes 1, 4, 57 and 58 are
        // replaced, which are table rows 2, 5, 58 and 59. The last two share a password, so each
        // of their lines names the other row.
        for (int i = 1; i <= 60; ++i) {
            rows.append({ "x", QStringLiteral("user%1").arg(i), QStringLiteral("Kq7#vR2m!Lz%1a").arg(i) });
        }
        rows[1] = QStringList { "邮箱", "bob", "" };
        rows[4] = QStringList { "游戏", "carol", "123456" };
        rows[57] = QStringList { "银行", "dave", "p4$Wn8&Ty3@c" };
        rows[58] = QStringList { "购物", "erin", "p4$Wn8&Ty3@c" };
        addRows(book, rows);
        // Row 7 is marked for delete and the view is scrolled to the top. The unsaved state and
        // the directory files are recorded, so the end can show that the check and the jump
        // changed none of them.
        book->table()->setRowSelected(7, true);
        book->table()->scrollToRow(1);
        const bool modified = book->hasUnsavedChanges();
        const QStringList files = runDirectoryState(env);

        PasswordCheckDialog* dialog = runCheck(book);
        // Findings come in table-row order: an empty password, a weak one, then the pair of
        // duplicates.
        QCOMPARE(lines(dialog),
            QStringList({
                "第 2 行|邮箱|bob|密码为空",
                "第 5 行|游戏|carol|弱密码：是最常用的密码之一，是连续的数字，几秒内可被猜中",
                "第 58 行|银行|dave|与第 59 行相同",
                "第 59 行|购物|erin|与第 58 行相同",
            }));
        QCOMPARE(dialog->statusLabel()->text(), QStringLiteral("共 4 行的密码需要注意"));

        QTableView* list = dialog->findingsList();
        // The third finding is table row 58. All three ways of choosing act on list index 2.
        const QModelIndex third = list->model()->index(2, 0);
        if (how == "Enter") {
            list->setFocus();
            // Two Down presses must land on list row 2; the QCOMPARE that follows confirms where
            // the current line is before Return is pressed.
            QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Down);
            QCOMPARE(list->currentIndex().row(), 2);
            QTest::keyClick(list, Qt::Key_Return);
        } else if (how == "double-click") {
            const QPoint at = list->visualRect(third).center();
            // A single click selects the line first, then the double-click chooses it.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(third).center());
            QTest::mouseClick(part<QPushButton>(dialog, "goButton"), Qt::LeftButton);
        }
        // Choosing closes the dialog. The view's current row becomes zero-based 57, which is row
        // 58, markedRow() reports 58, and the row is scrolled into view from the top. Only row 7
        // stays selected.
        QTRY_VERIFY(!book->findChild<PasswordCheckDialog*>());
        RecordTableView* view = book->table();
        QCOMPARE(view->currentIndex().row() + 1, 58);
        QCOMPARE(view->markedRow(), 58);
        QVERIFY(view->viewport()->rect().contains(view->visualRect(view->model()->index(57, 1))));
        // Nothing written, the marks for delete as they were.
        QCOMPARE(book->hasUnsavedChanges(), modified);
        QCOMPARE(runDirectoryState(env), files);
        for (int r = 1; r <= 60; ++r) {
            QCOMPARE(view->isRowSelected(r), r == 7);
        }
    }

    // In hiding mode the check reads the real passwords and shows none of them; its list and status are
    // named for screen readers.
    void checkInHidingModeShowsNoPassword()
    {
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        // Rows 1 and 2 share a password and row 3 has a weak one. Hiding is switched on before the
        // check, and no finding line may contain either password.
        addRows(book,
            { { "邮箱", "alice", "Kq7#vR2m!Lz9" }, { "游戏", "bob", "Kq7#vR2m!Lz9" }, { "论坛", "carol", "abc123" } });
        setHiding(book, true);
        PasswordCheckDialog* dialog = runCheck(book);
        const QStringList shown = lines(dialog);
        QCOMPARE(shown,
            QStringList({ "第 1 行|邮箱|alice|与第 2 行相同", "第 2 行|游戏|bob|与第 1 行相同",
                "第 3 行|论坛|carol|弱密码：是最常用的密码之一，含有连续的字母，含有连续的数字，几秒内可被猜中" }));
        for (const QString& secret : { QStringLiteral("Kq7#vR2m!Lz9"), QStringLiteral("abc123") }) {
            QVERIFY(!shown.join(QString()).contains(secret));
        }

        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(dialog->findingsList());
        QVERIFY(list && list->tableInterface());
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("需要注意的密码"));
        QCOMPARE(list->tableInterface()->columnDescription(3), QStringLiteral("问题"));
        // section(u'|', 3) keeps the fourth field to the end, which is the reason. The accessible
        // cell at (2, 3) must be named with exactly that text.
        QCOMPARE(list->tableInterface()->cellAt(2, 3)->text(QAccessible::Name), shown.at(2).section(u'|', 3));
        // A reason longer than its cell is whole in the cell's tip.
        QCOMPARE(dialog->findingsList()->model()->index(2, 3).data(Qt::ToolTipRole).toString(),
            shown.at(2).section(u'|', 3));
        QAccessibleInterface* status = QAccessible::queryAccessibleInterface(dialog->statusLabel());
        QCOMPARE(status->text(QAccessible::Name), QStringLiteral("共 3 行的密码需要注意"));

        QTest::mouseClick(part<QPushButton>(dialog, "closeButton"), Qt::LeftButton);
        QTRY_VERIFY(!book->findChild<PasswordCheckDialog*>());
        // Closing the check leaves hiding mode on, so the password cell still shows the mask.
        QCOMPARE(shownText(book->table(), 1, PasswordColumn), QStringLiteral("***********"));
    }

    void checkOfAnEmptyTable()
    {
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        // With no rows the check lists nothing, gives its own status text and keeps 前往 disabled.
        // Escape closes the dialog.
        PasswordCheckDialog* dialog = runCheck(book);
        QCOMPARE(dialog->findingsList()->model()->rowCount(), 0);
        QCOMPARE(dialog->statusLabel()->text(), QStringLiteral("表格中没有记录"));
        QVERIFY(!part<QPushButton>(dialog, "goButton")->isEnabled());
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!book->findChild<PasswordCheckDialog*>());
    }

    // A number that cannot be right gets a red corner, a tip and an accessible description; an empty or a
    // right one gets none, and nothing is refused.
    void wrongNumbersAreMarkedAndTold_data()
    {
        // Column 5 is checked as a mobile number and 7 as an ID number. Column 6 gets no check,
        // even with the same short number. An empty tip means the cell must not be marked.
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tip");
        QTest::newRow("mobile, right") << 5 << "13800138000"
                                       << "";
        QTest::newRow("mobile, short") << 5 << "1380013800"
                                       << "手机号应为以1开头的11位数字";
        QTest::newRow("ID, right") << 7 << "11010519491231002X"
                                   << "";
        QTest::newRow("ID, check digit") << 7 << "110105194912310021"
                                         << "身份证号校验位不符";
        QTest::newRow("ID, date") << 7 << "110105199002301231"
                                  << "出生日期无效";
        QTest::newRow("ID, length") << 7 << "1101051949"
                                    << "身份证号应为18位数字（末位可为X）";
        QTest::newRow("ID, empty") << 7 << ""
                                   << "";
        QTest::newRow("another column") << 6 << "1380013800"
                                        << "";
    }
    void wrongNumbersAreMarkedAndTold()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, tip);
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        addRows(book, { { "邮箱", "alice" } });
        RecordTableView* view = book->table();
        // Typed in place, as a user does.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, 1, column));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, cellCentre(view, 1, column));
        // The double-click opens the in-place editor, found as the view's QLineEdit child. Typing
        // waits for that editor to have focus, and Return commits it.
        QLineEdit* editor = view->findChild<QLineEdit*>();
        QVERIFY(editor);
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!view->isEditing());
        // The committed cell holds the GBK bytes of what was typed, whether marked or not, so no
        // input is refused.
        QCOMPARE(view->getCellText(1, column), Gbk::encode(text));

        QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(view)->tableInterface();
        // The accessible table is zero-based: row 0, column − 1. A marked cell's description is
        // its tip text, and an unmarked cell's description is empty.
        QCOMPARE(table->cellAt(0, column - 1)->text(QAccessible::Description), tip);

        const QRect cell = view->visualRect(view->model()->index(0, column - 1));
        // A synthetic ToolTip help event at the cell's centre. Any earlier tip is hidden first, so
        // visibility reflects only this event.
        QHelpEvent help(QEvent::ToolTip, cell.center(), view->viewport()->mapToGlobal(cell.center()));
        QToolTip::hideText();
        QCoreApplication::sendEvent(view->viewport(), &help);
        // A cell without a problem leaves the table's own hover tip.
        QCOMPARE(
            QToolTip::isVisible() ? QToolTip::text() : QString(), tip.isEmpty() ? QStringLiteral("已经复制") : tip);
        QToolTip::hideText();

        const QImage picture = view->viewport()->grab().toImage();
        // The pixel 2 px left of and 2 px below the cell's top-right corner must be the problem
        // colour exactly when a tip is expected.
        const QColor corner = picture.pixelColor(cell.topRight() + QPoint(-2, 2));
        QCOMPARE(corner == RecordTableDelegate::problemColour(), !tip.isEmpty());
    }
};

QTEST_MAIN(TestPasswordTools)
#include "TestPasswordTools.moc"
