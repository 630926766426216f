// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/RecordTableModel.h"
#include "gui/RecordBookWindow.h"
#include "gui/RecordTableView.h"
#include "widgets/TitleBar.h"

#include "support/TestEnvironment.h"
#include "support/WindowTestHelpers.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace
{
    const QString kMask = QStringLiteral("***********");

    QPushButton* button(RecordBookWindow* book, const char* name)
    {
        return book->findChild<QPushButton*>(QString::fromUtf8(name));
    }

    QCheckBox* hidingBox(RecordBookWindow* book)
    {
        return book->findChild<QCheckBox*>(QStringLiteral("选择框EX1显示密码"));
    }

    // A book with rows whose passwords are pw1, pw2...; shown, saved, and hidden again.
    RecordBookWindow* savedBookWithRows(int count)
    {
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        RecordTableView* view = book->table();
        for (int r = 1; r <= count; ++r) {
            QTest::mouseClick(button(book, "按钮EX1新建"), Qt::LeftButton);
            view->setCellText(r, 3, "user" + QByteArray::number(r));
            view->setCellText(r, 4, "pw" + QByteArray::number(r));
        }
        QTest::mouseClick(button(book, "按钮EX1保存"), Qt::LeftButton);
        setHiding(book, true);
        return book;
    }

    // The passwords the store holds, read back as 读取 reads them into a fresh book.
    QList<Text> storedPasswords()
    {
        closeAllWindows();
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        QTest::mouseClick(button(book, "按钮EX1读取"), Qt::LeftButton);
        return realPasswords(book);
    }
} // namespace

// Hiding mode is a way of showing: the cells keep the real passwords whatever was typed while hiding,
// and however the box was ticked.
class TestPasswordHiding : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { closeAllWindows(); }

    // A masked password cell is edited masked; the new password is kept, shown when hiding ends, and
    // saved when the book closes with 保存.
    void editWhileHidingIsKept_data()
    {
        QTest::addColumn<bool>("byF2");
        QTest::newRow("typing on the cell") << false;
        QTest::newRow("F2") << true;
    }
    void editWhileHidingIsKept()
    {
        QFETCH(bool, byF2);
        TestEnvironment env;
        RecordBookWindow* book = savedBookWithRows(3);
        RecordTableView* view = book->table();
        // The editor of a masked cell echoes as a password box; the other cells' editors do not.
        for (const int column : { 3, 4 }) {
            const QModelIndex cell = view->model()->index(1, column - 1);
            std::unique_ptr<QWidget> editor(view->itemDelegate()->createEditor(view->viewport(), {}, cell));
            auto* line = qobject_cast<QLineEdit*>(editor.get());
            QVERIFY(line);
            QCOMPARE(line->echoMode(), column == 4 ? QLineEdit::Password : QLineEdit::Normal);
        }
        typeIntoCell(view, 2, 4, QStringLiteral("new2"), byF2);

        QCOMPARE(shownText(view, 2, 4), kMask);
        QCOMPARE(realPasswords(book), (QList<Text> { "pw1", "new2", "pw3" }));
        QVERIFY(book->hasUnsavedChanges());
        setHiding(book, false);
        QCOMPARE(shownText(view, 2, 4), QStringLiteral("new2"));
        setHiding(book, true);

        // Closed while hiding, with 保存 and 确认保存: the store gets the real passwords, not masks.
        env.fakes.answers = { 1, 1 };
        QTest::mouseClick(book->titleBar()->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!WindowFlow::instance().window(WindowKind::RecordBook));
        QCOMPARE(storedPasswords(), (QList<Text> { "pw1", "new2", "pw3" }));
    }

    // A screen reader's toggle, a click and Space all go one way: what the table shows follows the box,
    // what it holds never changes, and the commands hiding disables follow it too.
    void everyWayOfTickingGoesOnePath_data()
    {
        QTest::addColumn<QStringList>("ways");
        QTest::newRow("toggle action, then two clicks") << QStringList { "toggle", "click", "click" };
        QTest::newRow("click, toggle action, Space") << QStringList { "click", "toggle", "space" };
        QTest::newRow("toggle action twice") << QStringList { "toggle", "toggle" };
    }
    void everyWayOfTickingGoesOnePath()
    {
        QFETCH(QStringList, ways);
        TestEnvironment env;
        RecordBookWindow* book = savedBookWithRows(3);
        RecordTableView* view = book->table();
        QCheckBox* box = hidingBox(book);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
        QVERIFY(accessible && accessible->actionInterface());
        QVERIFY(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        for (const QString& way : ways) {
            const bool before = box->isChecked();
            if (way == QStringLiteral("toggle")) {
                accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            } else if (way == QStringLiteral("click")) {
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            } else {
                box->setFocus();
                QTest::keyClick(box, Qt::Key_Space);
            }
            QCOMPARE(box->isChecked(), !before);
            const bool hiding = box->isChecked();
            QCOMPARE(book->isHiding(), hiding);
            QCOMPARE(shownText(view, 1, 4), hiding ? kMask : QStringLiteral("pw1"));
            QCOMPARE(button(book, "按钮EX1保存")->isEnabled(), !hiding);
            QCOMPARE(button(book, "按钮EX1新建")->isEnabled(), !hiding);
            QCOMPARE(realPasswords(book), (QList<Text> { "pw1", "pw2", "pw3" }));
            QVERIFY(!book->hasUnsavedChanges());
        }
        setHiding(book, false);
        env.fakes.answers = { 1 };
        QTest::mouseClick(button(book, "按钮EX1保存"), Qt::LeftButton);
        QCOMPARE(storedPasswords(), (QList<Text> { "pw1", "pw2", "pw3" }));
    }
};

QTEST_MAIN(TestPasswordHiding)
#include "TestPasswordHiding.moc"
