// SPDX-License-Identifier: GPL-3.0-or-later

#include "widgets/ScreenFit.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QWidget>

QScreen* ScreenFit::screenFor(const QWidget* window)
{
    // A child dialog opens on the screen of its parent's top-level window.
    if (const QWidget* parent = window->parentWidget()) {
        return parent->window()->screen();
    }
    const QWidget* active = QApplication::activeWindow();
    if (active && active != window) {
        return active->screen();
    }
    if (QScreen* under = QGuiApplication::screenAt(QCursor::pos())) {
        return under;
    }
    // Reached when the pointer is on no screen. The result may be null where there is no screen at
    // all, and place() handles that case.
    return QGuiApplication::primaryScreen();
}

QRect ScreenFit::fit(const QSize& wanted, const QSize& minimum, const QRect& area)
{
    // Wanted 800x600 with minimum 300x200, in a 1920x1040 area at the origin, gives 800x600 at
    // (560, 220). Wanted 1300x800 with minimum 1200x500, in 1024x700, gives 1200x700, and its
    // offset of -88 is clamped to 0.
    const QSize size = wanted.boundedTo(area.size()).expandedTo(minimum);
    // Centred when it fits; pinned to the top left edge of the area where it does not.
    const int x = area.x() + std::max(0, (area.width() - size.width()) / 2);
    const int y = area.y() + std::max(0, (area.height() - size.height()) / 2);
    return QRect(QPoint(x, y), size);
}

void ScreenFit::place(QWidget* window, const QSize& wanted)
{
    QScreen* screen = screenFor(window);
    if (!screen) {
        window->resize(wanted);
        return;
    }
    // A window not yet shown belongs to the primary screen until told otherwise.
    if (window->isWindow() && window->screen() != screen) {
        window->setScreen(screen);
    }
    const QRect area = screen->availableGeometry();
    const QRect fitted = fit(wanted, window->minimumSize(), area);
    if (window->minimumSize() != window->maximumSize()) {
        window->resize(fitted.size());
    }
    // Passing the window's current size as both wanted and minimum keeps that size. Only the
    // position comes from fit(): centred, or pinned at the top left when the window is larger than
    // the area.
    window->move(fit(window->size(), window->size(), area).topLeft());
}

void ScreenFit::keepInside(QWidget* window)
{
    if (const QScreen* screen = screenFor(window)) {
        const QRect area = screen->availableGeometry();
        QRect frame = window->geometry();
        // The std::max keeps the clamp's upper bound from falling below its lower one when the
        // window is wider or taller than the area. The window then sits at the area's left or top
        // edge.
        frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
        frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1)));
        window->move(frame.topLeft());
    }
}
