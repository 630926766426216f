// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "widgets/NoticeRequest.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QLabel;
class QPushButton;
class QTimer;
class TitleBar;

// The modal notice box: a heading in a skinned title bar, an optional body, a row of buttons and an
// optional countdown on the default button. exec() gives the clicked button's number (1-based), 0 for the
// close control, and the default button's number when the countdown runs out.
class NoticeBox : public QDialog
{
    Q_OBJECT
public:
    NoticeBox(const NoticeRequest& request, int tickMs, QWidget* parent = nullptr);
    ~NoticeBox() override;

    // Shows the box and waits for it; the production showNoticeBox service.
    static int showModal(const NoticeRequest& request, int tickMs);

    TitleBar* titleBar() const { return m_titleBar; }
    QPushButton* button(int number) const;

signals:
    // After each tick of the countdown, with the time left (below 1 the box is ending).
    void countdownTicked(int remainingMs);

public slots:
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tick();
    QString countdownCaption() const;
    void showCountdownCaption();
    void disableOtherWindows();
    void enableOtherWindows();

    NoticeRequest m_request;
    TitleBar* m_titleBar;
    QLabel* m_body;
    QList<QPushButton*> m_buttons;
    QTimer* m_tick;
    int m_remainingMs = 0;
    bool m_countdown = false;
    // Windows this box disabled; those disabled already stay as they were.
    QList<QPointer<QWidget>> m_disabled;
    QPointer<QWidget> m_focusBefore;
};
