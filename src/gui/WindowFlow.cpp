// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/WindowFlow.h"

#include "gui/LoginWindow.h"
#include "gui/RecordBookWindow.h"
#include "gui/RegisterWindow.h"
#include "widgets/EditBox.h"

// One instance for the program, built on the first call.
WindowFlow& WindowFlow::instance()
{
    static WindowFlow manager;
    return manager;
}

SkinnedWindow* WindowFlow::create(WindowKind kind, Session* session)
{
    switch (kind) {
    case WindowKind::Login: {
        auto* login = new LoginWindow;
        // The book window is opened with the session handed over by the login window; create moves
        // out of it.
        connect(login, &LoginWindow::signedIn, this,
            [this](Session& session) { openWindow(WindowKind::RecordBook, &session); });
        connect(login, &LoginWindow::registrationAsked, this, [this] { openWindow(WindowKind::Register); });
        return login;
    }
    case WindowKind::Register: {
        auto* registration = new RegisterWindow;
        connect(registration, &RegisterWindow::registered, this, [this](const Text& account) {
            // With no login window present nothing is filled in, and the registration window is
            // still closed.
            if (auto* login = windowAs<LoginWindow>(WindowKind::Login)) {
                login->accountBox()->setGbkText(account);
                // The account is filled in: the password is what comes next.
                login->passwordBox()->setFocus(Qt::OtherFocusReason);
            }
            // closeWindow only queues the close, so this window is destroyed after the handler
            // that emitted registered has returned.
            closeWindow(WindowKind::Register);
        });
        connect(registration, &RegisterWindow::closed, this, &WindowFlow::bringBackLoginWindow);
        return registration;
    }
    case WindowKind::RecordBook:
        // Without a session the book gets a default Session; with one, the caller's Session is
        // left moved-from.
        return new RecordBookWindow(session ? std::move(*session) : Session());
    }
    return nullptr;
}

// Changing a window flag hides a visible widget, hence the show after each change; switching
// stay-on-top on and then off lifts the login window over others without keeping it pinned there.
void WindowFlow::bringBackLoginWindow()
{
    if (SkinnedWindow* login = window(WindowKind::Login)) {
        login->show();
        login->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        login->show();
        if (login->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            login->setWindowFlag(Qt::WindowStaysOnTopHint, false);
            login->show();
        }
        login->raise();
        login->activateWindow();
    }
}

SkinnedWindow* WindowFlow::openWindow(WindowKind kind, Session* session)
{
    Slot& s = slot(kind);
    if (s.window && !s.destroying) {
        if (!s.closePending) {
            if (s.window->isMinimized()) {
                s.window->showNormal();
            }
            s.window->show();
            s.window->raise();
            s.window->activateWindow();
            return s.window;
        }
        // A pending close is carried out now, so the fresh window created below takes the slot and
        // the queued request, no longer matching it, does nothing.
        destroyNow(kind);
    }

    QPointer<SkinnedWindow> window = create(kind, session);
    s.window = window;
    s.closePending = false;
    s.destroying = false;
    // The raw pointer serves only for comparison: a close request from an older window of this
    // kind, no longer in the slot, is ignored.
    connect(window, &SkinnedWindow::closeRequested, this, [this, kind, w = window.data()] {
        if (slot(kind).window == w) {
            closeWindow(kind);
        }
    });
    window->onCreated();
    // A nested loop inside the creation handler may already have destroyed the window, or a command in it
    // hidden the window on purpose: only a window nobody has shown or hidden yet is shown here.
    if (window && slot(kind).window == window && !slot(kind).destroying && window->isHidden()
        && !window->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        window->show();
    }
    return window;
}

void WindowFlow::closeWindow(WindowKind kind)
{
    Slot& s = slot(kind);
    // Repeat requests while one is pending, or while the window is being destroyed, change
    // nothing.
    if (!s.window || s.closePending || s.destroying) {
        return;
    }
    s.closePending = true;
    QPointer<SkinnedWindow> target = s.window;
    QMetaObject::invokeMethod(
        this,
        [this, kind, target] {
            // The queued call does nothing if the window has been deleted, replaced in the slot,
            // or already destroyed through openWindow.
            if (target && slot(kind).window == target && slot(kind).closePending) {
                destroyNow(kind);
            }
        },
        Qt::QueuedConnection);
}

void WindowFlow::destroyNow(WindowKind kind)
{
    Slot& s = slot(kind);
    QPointer<SkinnedWindow> window = s.window;
    if (!window || s.destroying) {
        return;
    }
    s.closePending = false;
    s.destroying = true;
    window->onDestroying();
    // The slot is emptied only after onDestroying, so the handler still finds its window there;
    // the pointer is checked again because the handler may have deleted it.
    s.window = nullptr;
    s.destroying = false;
    if (window) {
        window->hide();
        // Memory goes later: a handler of this window may still be on the stack below a nested loop.
        window->deleteLater();
    }
    // The keyboard goes to the window that stays: the book, once the login window has gone after sign-in.
    if (SkinnedWindow* book = slot(WindowKind::RecordBook).window; book && kind == WindowKind::Login) {
        book->takeKeyboard(book->focusWidget());
    }
    // main connects this signal to quitting the application.
    if (!anyWindowPresent()) {
        emit lastWindowDestroyed();
    }
}

SkinnedWindow* WindowFlow::window(WindowKind kind) const
{
    return slot(kind).window;
}

bool WindowFlow::isClosePending(WindowKind kind) const
{
    return slot(kind).closePending;
}

bool WindowFlow::anyWindowPresent() const
{
    for (const Slot& s : m_slots) {
        if (s.window) {
            return true;
        }
    }
    return false;
}
