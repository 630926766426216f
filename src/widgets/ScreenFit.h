// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

// Where a window opens: whole inside the available area (the screen less its panels) of the screen it
// appears on, whatever the screen's size and scale factor.
class ScreenFit
{
public:
    // The window's screen: its parent's, else the active window's, else the one under the pointer, else the
    // primary one.
    static QScreen* screenFor(const QWidget* window);
    // The wanted size where it fits, else the largest that fits but not below `minimum`; centred in `area`.
    // A minimum larger than the area keeps the top left corner (title bar, close button) on the screen.
    static QRect fit(const QSize& wanted, const QSize& minimum, const QRect& area);
    // Resizes and moves a top-level window by fit() on its screen's available area. A window of fixed size
    // (minimum = maximum) keeps its size.
    static void place(QWidget* window, const QSize& wanted);
    // Moves a window back inside its screen's available area, keeping its size where it fits.
    static void keepInside(QWidget* window);
};
