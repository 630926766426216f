// SPDX-License-Identifier: GPL-3.0-or-later

#include "widgets/Transition.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace
{
    // Covers the window and paints the current frame. Most platforms we test on have no per-window
    // opacity, so the fade is drawn: the picture at opacity v/255 over the window's background colour.
    class TransitionOverlay : public QWidget
    {
    public:
        // The overlay is a child that covers the whole window. Mouse events pass through it to the
        // controls underneath, and it paints every pixel itself.
        TransitionOverlay(QWidget* window, const QPixmap& picture)
            : QWidget(window)
            , m_picture(picture)
        {
            setObjectName(QStringLiteral("transitionOverlay"));
            setAccessibleName(QStringLiteral("过渡动画"));
            setAttribute(Qt::WA_TransparentForMouseEvents);
            setAttribute(Qt::WA_OpaquePaintEvent);
            setGeometry(window->rect());
        }

        void setFrame(const Transition::Frame& frame)
        {
            m_frame = frame;
            update();
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            // The window colour goes down first; the picture at partial opacity over it is the
            // fade.
            p.fillRect(rect(), parentWidget()->palette().color(QPalette::Window));
            p.setOpacity(std::clamp(m_frame.value, 0, 255) / 255.0);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawPixmap(m_frame.rect, m_picture);
        }

    private:
        QPixmap m_picture;
        // Before the first setFrame the value is 0, so the overlay shows only the background
        // colour.
        Transition::Frame m_frame { 0, {} };
    };

    // The wait runs a nested event loop, so timers, input, paints and queued calls all run,
    // including handlers that hide or delete the window.
    void letEventsThrough(int ms)
    {
        QCoreApplication::processEvents();
        QEventLoop loop;
        QTimer::singleShot(std::max(ms, 0), &loop, &QEventLoop::quit);
        loop.exec();
        QCoreApplication::processEvents();
    }
} // namespace

namespace Transition
{
    QList<Frame> frames(Kind kind, const QSize& windowSize)
    {
        const int w = windowSize.width();
        const int h = windowSize.height();
        // d is how far the picture travels: the width, the height, or the shorter side for the
        // corner.
        int d = 0;
        switch (kind) {
        case Kind::SlideFromRight:
        case Kind::WidenFromLeft:
            d = w;
            break;
        case Kind::SlideUp:
            d = h;
            break;
        case Kind::GrowFromCorner:
            d = std::min(w, h);
            break;
        default:
            return {};
        }
        // c is both the last offset and the opacity ceiling, and s is a tenth of it. A 400 × 300
        // SlideFromRight gives c = min(266, 255) = 255 and s = 25, so frames run through v = 25,
        // 25, 50 … 250, eleven in all.
        const int c = std::min(static_cast<int>(d / 1.5), 255);
        const int s = c / 10;

        auto rectFor = [&](int v) -> QRect {
            switch (kind) {
            case Kind::SlideFromRight:
                return QRect(c - v, 0, w, h);
            case Kind::WidenFromLeft:
                return QRect(0, 0, w - c + v, h);
            case Kind::SlideUp:
                return QRect(0, c - v, w, h);
            default:
                // The corner rect runs from (c − v, c − v) to the bottom-right pixel. A 400 × 300
                // window gives c = 200; v = 20 starts the picture at (180, 180).
                return QRect(QPoint(c - v, c - v), QPoint(w - 1, h - 1));
            }
        };

        // The first frame is drawn before the window appears; the loop then starts again from the same value.
        QList<Frame> list { { s, rectFor(s) } };
        // s is 0 whenever c is below 10, that is for d under 15 px. For d = 14, c = 9.
        if (s <= 0) {
            return list; // a window too small to animate would loop for ever
        }
        for (int v = s; v < c; v += s) {
            list.append({ v, rectFor(v) });
        }
        return list;
    }

    void play(QWidget* window, Kind kind, int frameMs)
    {
        if (!window) {
            return;
        }
        QPointer<QWidget> guard(window);
        // An unknown kind gives an empty list, and the window is then just shown without
        // activating.
        const QList<Frame> list = frames(kind, window->size());

        // A command that hid the window (注册 hides the login window) ends the transition at once.
        auto hiddenByCommand
            = [&guard] { return guard->isHidden() && guard->testAttribute(Qt::WA_WState_ExplicitShowHide); };
        // The window shows without taking activation, and the flag is then set back to what it
        // was.
        auto showQuietly = [&guard] {
            if (guard && !guard->isVisible()) {
                const bool had = guard->testAttribute(Qt::WA_ShowWithoutActivating);
                guard->setAttribute(Qt::WA_ShowWithoutActivating);
                guard->show();
                guard->setAttribute(Qt::WA_ShowWithoutActivating, had);
            }
        };
        if (list.isEmpty()) {
            showQuietly();
            return;
        }

        // The picture is grabbed while the window is still hidden, so the overlay holds its
        // finished contents.
        const QPixmap picture = window->grab();
        QPointer<TransitionOverlay> overlay = new TransitionOverlay(window, picture);
        overlay->raise();
        overlay->show();

        bool first = true;
        for (const Frame& frame : list) {
            if (!guard || !overlay) {
                return;
            }
            // A window hidden by an explicit hide() has WA_WState_ExplicitShowHide set. A window
            // never shown or hidden yet lacks the attribute and does not end the loop.
            if (hiddenByCommand()) {
                break;
            }
            overlay->setFrame(frame);
            letEventsThrough(frameMs);
            if (!guard) {
                return;
            }
            if (first && !hiddenByCommand()) {
                first = false;
                // The window appears only after the first frame has had its wait, so it appears
                // already covered by the overlay.
                showQuietly();
            }
        }
        // A break from the loop also reaches this delete. The early returns skip it, because the
        // overlay is already gone or is deleted along with its window.
        delete overlay.data();
    }
} // namespace Transition
