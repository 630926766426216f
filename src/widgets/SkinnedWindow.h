// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QWidget>

class QKeyEvent;
class TitleBar;

// Base of the program's windows: frameless, fixed size unless made resizable, inside the available area of
// its screen, with the skinned title bar on top. Enter presses the button that has the keyboard.
// The window never closes itself: every close request becomes closeRequested() for the window flow.
class SkinnedWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SkinnedWindow(QWidget* parent = nullptr);
    ~SkinnedWindow() override;

    // Called by a subclass after its setupUi().
    void setupSkin(const QString& title, const QSize& size);
    // Lets the user resize the window down to `minimum`; it opens at `wanted` where that fits the screen,
    // else at the largest size that does.
    void setResizable(const QSize& minimum, const QSize& wanted);
    TitleBar* titleBar() const { return m_titleBar; }
    // Brings the window to the front with the keyboard in this control: a window that appears takes the
    // keyboard, also under a window manager that would leave it where it was.
    void takeKeyboard(QWidget* control);

    // Creation and destruction handlers; the window flow calls them.
    virtual void onCreated();
    virtual void onDestroying();

signals:
    void closeRequested();
    // Left button pressed or released anywhere in the window, over its controls too. Delivered after the
    // control under the pointer has handled the press itself.
    void leftButtonPressed();
    void leftButtonReleased();

protected:
    // Asked before every close request; a window with something to lose asks the user and may refuse.
    virtual bool mayClose() { return true; }
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void requestClose();
    bool pressButtonByEnter(QObject* watched, QKeyEvent* event);

    TitleBar* m_titleBar = nullptr;
    bool m_lastForwardedPress = false;
    quint64 m_lastForwardedTimestamp = ~quint64(0);
};
