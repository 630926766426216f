// SPDX-License-Identifier: GPL-3.0-or-later

#include "widgets/SkinnedWindow.h"

#include "widgets/ScreenFit.h"
#include "widgets/Skin.h"
#include "widgets/TitleBar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

SkinnedWindow::SkinnedWindow(QWidget* parent)
    : QWidget(parent)
{
    // The controls of the window see the press first. Watching at application level catches presses
    // over every descendant, including ones a subclass adds later.
    qApp->installEventFilter(this);
}

SkinnedWindow::~SkinnedWindow()
{
    qApp->removeEventFilter(this);
}

void SkinnedWindow::setupSkin(const QString& title, const QSize& size)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(size);
    setWindowTitle(title);
    setAccessibleName(title);

    if (!m_titleBar) {
        m_titleBar = new TitleBar(this);
        m_titleBar->setObjectName(QStringLiteral("窗口EX1"));
        connect(m_titleBar, &TitleBar::minimiseClicked, this, &QWidget::showMinimized);
        connect(m_titleBar, &TitleBar::closeClicked, this, &SkinnedWindow::requestClose);
    }
    m_titleBar->setTitle(title);
    m_titleBar->setGeometry(0, 0, size.width(), TitleBar::Height);
    m_titleBar->raise();

    Skin::applyTo(this);
    ScreenFit::place(this, size);
}

void SkinnedWindow::setResizable(const QSize& minimum, const QSize& wanted)
{
    setMinimumSize(minimum);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    ScreenFit::place(this, wanted);
}

void SkinnedWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_titleBar) {
        m_titleBar->setGeometry(0, 0, width(), TitleBar::Height);
    }
}

void SkinnedWindow::takeKeyboard(QWidget* control)
{
    // A window hidden meanwhile (the login window behind the registration) leaves the keyboard alone.
    if (!isVisible()) {
        return;
    }
    raise();
    activateWindow();
    if (control) {
        control->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void SkinnedWindow::onCreated() { }

void SkinnedWindow::onDestroying() { }

void SkinnedWindow::closeEvent(QCloseEvent* event)
{
    // Alt+F4 and the window manager go the same way as the close button: the window flow decides.
    event->ignore();
    requestClose();
}

void SkinnedWindow::requestClose()
{
    if (mayClose()) {
        emit closeRequested();
    }
}

bool SkinnedWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        return pressButtonByEnter(watched, static_cast<QKeyEvent*>(event));
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease) {
        return false;
    }
    if (!watched->isWidgetType() || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (widget != this && !isAncestorOf(widget)) {
        return false;
    }
    // Posted, so the signal comes after the control has handled its own press. A press that a control
    // ignores travels up to its parents as a copy with the same timestamp: it gives one signal only.
    const bool press = type != QEvent::MouseButtonRelease;
    const quint64 timestamp = static_cast<QMouseEvent*>(event)->timestamp();
    if (m_lastForwardedPress == press && m_lastForwardedTimestamp == timestamp) {
        return false;
    }
    m_lastForwardedPress = press;
    m_lastForwardedTimestamp = timestamp;
    QMetaObject::invokeMethod(
        this,
        [this, press] {
            if (press) {
                emit leftButtonPressed();
            } else {
                emit leftButtonReleased();
            }
        },
        Qt::QueuedConnection);
    return false;
}

bool SkinnedWindow::pressButtonByEnter(QObject* watched, QKeyEvent* event)
{
    // Enter presses the button that has the keyboard, as Space does (a window is no dialog, whose
    // buttons would do it themselves). A held-down Enter that repeats presses nothing more.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!enter || modifiers != Qt::NoModifier || !button || !isAncestorOf(button) || !button->isEnabled()) {
        return false;
    }
    if (!event->isAutoRepeat()) {
        button->click();
    }
    return true;
}
