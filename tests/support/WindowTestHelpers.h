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
#include <QCheckBox>
#include <QCoreApplication>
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
