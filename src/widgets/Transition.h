// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QRect>
#include <QSize>

class QWidget;

// The appearing transition a window plays when it is created and when it is destroyed.
namespace Transition
{
    // One frame: the opacity value v (out of 255) and where the window's picture is drawn.
    struct Frame {
        int value;
        QRect rect;
    };

    // The numbers are the skin's effect numbers; a value outside the list plays no frames.
    enum class Kind : int {
        SlideFromRight = 4,
        WidenFromLeft = 5,
        SlideUp = 6,
        GrowFromCorner = 8, // out of the bottom-right corner
    };

    // The frames of the transition for a window of the given size.
    QList<Frame> frames(Kind kind, const QSize& windowSize);

    // Plays the frames over the window, frameMs apart, letting events through between them, and shows the
    // window without activating it after the first frame. Returns early when the window goes meanwhile, and
    // ends when a command hides it.
    void play(QWidget* window, Kind kind, int frameMs);
} // namespace Transition
