/*
 * Keeps one slot per window kind, each holding the window, a close-pending flag and a destroying
 * flag, and opens, closes and destroys windows through those slots. openWindow brings a live
 * window forward or creates a new one, hooks its closeRequested to closeWindow and runs onCreated.
 * closeWindow only marks the slot and queues the destruction, which destroyNow carries out once
 * the event loop reaches it. destroyNow runs onDestroying, empties the slot, hides the window,
 * schedules its deletion, and emits lastWindowDestroyed when every slot is empty.
 */
#include "gui/WindowManager.h"

#include "gui/LoginWindow.h"
#include "gui/RecordBookWindow.h"
#include "gui/RegisterWindow.h"

WindowManager& WindowManager::instance()
{
    static WindowManager manager;
    return manager;
}

SkinnedWindow* WindowManager::create(WindowKind kind)
{
    switch (kind) {
    case WindowKind::Login:
        return new LoginWindow;
    case WindowKind::Register:
        return new RegisterWindow;
    case WindowKind::RecordBook:
        return new RecordBookWindow;
    }
    return nullptr;
}

SkinnedWindow* WindowManager::openWindow(WindowKind kind)
{
    Slot& s = slot(kind);
    // A live window with no close pending is only restored and brought forward; one with a pending
    // close is destroyed at once and replaced.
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
        destroyNow(kind);
    }

    QPointer<SkinnedWindow> window = create(kind);
    s.window = window;
    s.closePending = false;
    s.destroying = false;
    // Only a request from the window still in the slot closes it.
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

void WindowManager::closeWindow(WindowKind kind)
{
    Slot& s = slot(kind);
    if (!s.window || s.closePending || s.destroying) {
        return;
    }
    s.closePending = true;
    QPointer<SkinnedWindow> target = s.window;
    QMetaObject::invokeMethod(
        this,
        [this, kind, target] {
            // The queued destruction runs only if the same window still holds the slot with its
            // close pending.
            if (target && slot(kind).window == target && slot(kind).closePending) {
                destroyNow(kind);
            }
        },
        Qt::QueuedConnection);
}

void WindowManager::destroyNow(WindowKind kind)
{
    Slot& s = slot(kind);
    QPointer<SkinnedWindow> window = s.window;
    if (!window || s.destroying) {
        return;
    }
    s.closePending = false;
    s.destroying = true;
    window->onDestroying();
    // The slot empties only after onDestroying, which still finds its window there; the pointer is
    // checked again in case the handler deleted it.
    s.window = nullptr;
    s.destroying = false;
    if (window) {
        window->hide();
        // Memory goes later: a handler of this window may still be on the stack below a nested loop.
        window->deleteLater();
    }
    if (!anyWindowPresent()) {
        emit lastWindowDestroyed();
    }
}

SkinnedWindow* WindowManager::window(WindowKind kind) const
{
    return slot(kind).window;
}

bool WindowManager::isClosePending(WindowKind kind) const
{
    return slot(kind).closePending;
}

bool WindowManager::anyWindowPresent() const
{
    for (const Slot& s : m_slots) {
        if (s.window) {
            return true;
        }
    }
    return false;
}
