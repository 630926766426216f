// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QPointer>

#include <array>

class SkinnedWindow;
struct Session;

enum class WindowKind { Login, Register, RecordBook };

// The one place that knows every window: opens and closes the program's three windows in answer to
// their signals (signed in, registration asked for, registered, closed). A close is a queued request,
// carried out by the event loop (nested loops included) after the running handler has returned.
class WindowFlow : public QObject
{
    Q_OBJECT
public:
    static WindowFlow& instance();

    // Creates and shows the window, running its creation handler before returning; a present
    // window is only brought to the front, unless a close is pending for it. The book window takes over
    // the signed-in session.
    SkinnedWindow* openWindow(WindowKind kind, Session* session = nullptr);
    void closeWindow(WindowKind kind);

    SkinnedWindow* window(WindowKind kind) const;
    bool isClosePending(WindowKind kind) const;
    bool anyWindowPresent() const;

    template <typename T> T* windowAs(WindowKind kind) const { return qobject_cast<T*>(window(kind)); }

signals:
    // The last window of the program has been destroyed: the program ends.
    void lastWindowDestroyed();

private:
    WindowFlow() = default;
    SkinnedWindow* create(WindowKind kind, Session* session);
    void bringBackLoginWindow();
    void destroyNow(WindowKind kind);

    struct Slot {
        QPointer<SkinnedWindow> window;
        bool closePending = false;
        bool destroying = false;
    };
    Slot& slot(WindowKind kind) { return m_slots[static_cast<int>(kind)]; }
    const Slot& slot(WindowKind kind) const { return m_slots[static_cast<int>(kind)]; }

    std::array<Slot, 3> m_slots;
};
