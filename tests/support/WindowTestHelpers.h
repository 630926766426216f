#pragma once

#include "core/Gbk.h"
#include "gui/AppState.h"
#include "gui/RecordBookWindow.h"
#include "gui/WindowFlow.h"
#include "store/SecureBytes.h"
#include "widgets/EditBox.h"
#include "widgets/SkinnedWindow.h"

#include <QAbstractButton>
#include <QCoreApplication>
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

// Opens the book as a sign-in does: the session handed over, then the login window closed.
inline RecordBookWindow* openBook(const QString& account = QStringLiteral("abc"))
{
    WindowFlow& windows = WindowFlow::instance();
    windows.openWindow(WindowKind::Login);
    const QByteArray password("login secret");
    appState().startSession({ Gbk::encode(account), SecureBytes::fromByteArray(password) });
    auto* book = qobject_cast<RecordBookWindow*>(windows.openWindow(WindowKind::RecordBook));
    windows.closeWindow(WindowKind::Login);
    if (!QTest::qWaitFor([&windows] { return !windows.window(WindowKind::Login); })) {
        QTest::qFail("the login window did not close", __FILE__, __LINE__);
    }
    return book;
}
