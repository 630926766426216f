// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "accounts/AccountOperations.h"
#include "core/Gbk.h"
#include "core/Platform.h"
#include "gui/RecordBookWindow.h"
#include "gui/WindowFlow.h"
#include "widgets/EditBox.h"
#include "widgets/SkinnedWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>

// Destroys every window of the program the way the event loop would.
inline void closeAllWindows()
{
    WindowFlow& windows = WindowFlow::instance();
    for (WindowKind kind : { WindowKind::Register, WindowKind::RecordBook, WindowKind::Login }) {
        windows.closeWindow(kind);
    }
    QTRY_VERIFY(!windows.anyWindowPresent());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

template <typename T> T* control(WindowKind kind, const char* name)
{
    SkinnedWindow* window = WindowFlow::instance().window(kind);
    return window ? window->findChild<T*>(QString::fromUtf8(name)) : nullptr;
}

inline void typeInto(WindowKind kind, const char* box, const QString& text)
{
    EditBox* edit = control<EditBox>(kind, box);
    QVERIFY2(edit, box);
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, text);
}

inline void click(WindowKind kind, const char* button)
{
    QAbstractButton* b = control<QAbstractButton>(kind, button);
    QVERIFY2(b, button);
    QTest::mouseClick(b, Qt::LeftButton);
}

// The password openBook signs in with.
inline QByteArray bookPassword()
{
    return QByteArrayLiteral("login secret");
}

// Opens the book as a sign-in does: the session opened and handed over, then the login window closed.
inline RecordBookWindow* openBook(const QString& account = QStringLiteral("abc"))
{
    WindowFlow& windows = WindowFlow::instance();
    windows.openWindow(WindowKind::Login);
    Session session = AccountOperations::openSession(Gbk::encode(account), SecureBytes::fromByteArray(bookPassword()));
    auto* book = qobject_cast<RecordBookWindow*>(windows.openWindow(WindowKind::RecordBook, &session));
    windows.closeWindow(WindowKind::Login);
    if (!QTest::qWaitFor([&windows] { return !windows.window(WindowKind::Login); })) {
        QTest::qFail("the login window did not close", __FILE__, __LINE__);
    }
    return book;
}

// Ticks or unticks 隐藏密码 with a click, as a user would.
inline void setHiding(RecordBookWindow* book, bool hiding)
{
    auto* box = book->findChild<QCheckBox*>(QStringLiteral("选择框EX1显示密码"));
    QVERIFY(box);
    if (box->isChecked() != hiding) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    QCOMPARE(box->isChecked(), hiding);
}

// What a cell shows (and screen readers read): in hiding mode a password cell's mask.
inline QString shownText(RecordTableView* view, int row, int column)
{
    return view->recordModel()->index(row - 1, column - 1).data(Qt::DisplayRole).toString();
}

// The passwords the book holds, whatever it shows.
inline QList<Text> realPasswords(RecordBookWindow* book)
{
    QList<Text> passwords;
    for (int row = 1; row <= book->table()->rowCount(); ++row) {
        passwords.append(book->table()->getCellText(row, 4));
    }
    return passwords;
}

// Types into a table cell as a user does: a click on it, the first key opens its editor (or F2 does), Enter ends it.
inline void typeIntoCell(RecordTableView* view, int row, int column, const QString& text, bool byF2 = false)
{
    const QRect cell = view->visualRect(view->model()->index(row - 1, column - 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::keyClicks(view, byF2 ? QString() : text.left(1)); // goes on to the editor it opens
    if (byF2) {
        QTest::keyClick(view, Qt::Key_F2);
    }
    // The open editor: one closed before goes only later, hidden.
    const auto openEditor = [view]() -> QLineEdit* {
        for (QLineEdit* editor : view->viewport()->findChildren<QLineEdit*>()) {
            if (editor->isVisible()) {
                return editor;
            }
        }
        return nullptr;
    };
    QLineEdit* editor = nullptr;
    QTRY_VERIFY((editor = openEditor()));
    QTest::keyClicks(editor, byF2 ? text : text.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!view->isEditing());
}

// Whether the clipboard content carries this system's secret marks (Platform::markClipboardSecret).
inline bool isMarkedSecret(const QMimeData* data)
{
    QMimeData marks;
    Platform::markClipboardSecret(marks);
    for (const QString& format : marks.formats()) {
        if (!data || data->data(format) != marks.data(format)) {
            return false;
        }
    }
    return !marks.formats().isEmpty();
}

// The texts of a menu's visible items, in order.
inline QStringList visibleItems(QMenu* menu)
{
    QStringList items;
    for (QAction* action : menu->actions()) {
        if (action->isVisible()) {
            items.append(action->text());
        }
    }
    return items;
}

// Clicks the visible item with this text; fails the test when there is none.
inline void clickMenuItem(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text && action->isVisible()) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
    }
    QTest::qFail(qPrintable(text), __FILE__, __LINE__);
}
