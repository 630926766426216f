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

    // The frames of effect 4 (slide in from the right), 5 (widen from the left edge), 6 (slide up) or
    // 8 (grow out of the bottom-right corner) for a window of the given size. Any other effect has none.
    QList<Frame> frames(int effect, const QSize& windowSize);

    // Plays the frames over the window, frameMs apart, letting events through between them, and shows the
    // window without activating it after the first frame. Returns early when the window goes meanwhile, and
    // ends when a command hides it.
    void play(QWidget* window, int effect, int frameMs);
} // namespace Transition
