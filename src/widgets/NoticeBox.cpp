// SPDX-License-Identifier: GPL-3.0-or-later

#include "widgets/NoticeBox.h"

#include "widgets/ScreenFit.h"
#include "widgets/Skin.h"
#include "widgets/TitleBar.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace
{
    QString seconds(int ms)
    {
        // Milliseconds as seconds with up to three decimals and trailing zeros dropped: 4500 gives
        // "4.5" and 5000 gives "5".
        QString text = QString::number(ms / 1000.0, 'f', 3);
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
        return text;
    }

    QString withoutWindowsBreaks(QString text)
    {
        // Turns each CR LF pair into a single LF before the text is shown or measured.
        return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }

    const int BodyMaxWidth = 560;
} // namespace

NoticeBox::NoticeBox(const NoticeRequest& request, int tickMs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_request(request)
    , m_titleBar(new TitleBar(this))
    , m_body(new QLabel(this))
    , m_tick(new QTimer(this))
{
    setObjectName(QStringLiteral("NoticeBox"));
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(request.heading);
    setAccessibleName(request.heading);

    m_titleBar->setObjectName(QStringLiteral("窗口EX1"));
    m_titleBar->titleLabel()->setObjectName(QStringLiteral("noticeHeading"));
    m_titleBar->setTitle(request.heading);
    m_titleBar->setMinimiseVisible(false);
    // The title bar's close control ends the box with 0, the same result that Esc gives through
    // reject().
    connect(m_titleBar, &TitleBar::closeClicked, this, [this] { done(0); });

    m_body->setObjectName(QStringLiteral("noticeBody"));
    m_body->setTextFormat(Qt::PlainText);
    m_body->setText(withoutWindowsBreaks(request.body));
    m_body->setAccessibleName(request.body);
    // A request without a body hides the label, so the layout leaves no gap for it.
    m_body->setVisible(!request.body.isEmpty());

    // A countdown needs a default button that exists and at least 1 ms. With two buttons and
    // defaultButton 3, the box waits with no countdown.
    m_countdown
        = request.defaultButton >= 1 && request.defaultButton <= request.buttons.size() && request.autoCloseMs >= 1;
    m_remainingMs = request.autoCloseMs;

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(12);
    buttonRow->addStretch();
    for (qsizetype i = 0; i < request.buttons.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        auto* button = new QPushButton(request.buttons.at(i), this);
        button->setObjectName(QStringLiteral("noticeButton%1").arg(number));
        button->setAccessibleName(request.buttons.at(i));
        // Enter presses the button that has the keyboard; the default one has it when the box opens.
        button->setAutoDefault(true);
        button->installEventFilter(this);
        connect(button, &QPushButton::clicked, this, [this, number] { done(number); });
        m_buttons.append(button);
        buttonRow->addWidget(button);
    }
    buttonRow->addStretch();

    auto* content = new QVBoxLayout;
    content->setContentsMargins(20, 16, 20, 14);
    content->setSpacing(16);
    content->addWidget(m_body);
    if (!m_buttons.isEmpty()) {
        content->addLayout(buttonRow);
    } else {
        // The row was never added to a layout, so nothing else would delete it.
        delete buttonRow;
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(m_titleBar);
    layout->addLayout(content);

    Skin::applyTo(this);

    // Size everything from the 宋体 metrics: the heading, the body and the widest caption the countdown shows.
    const QFontMetrics metrics(Skin::titleFont());
    const QString heading = withoutWindowsBreaks(request.heading);
    const QRect headingRect = metrics.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, heading);
    m_titleBar->setFixedHeight(std::max(TitleBar::Height, headingRect.height() + 12));
    // Only a body wider than the limit wraps, in a label of fixed width; a shorter body keeps its
    // own width.
    if (metrics.boundingRect(QRect(0, 0, 10000, 10000), 0, m_body->text()).width() > BodyMaxWidth) {
        m_body->setWordWrap(true);
        m_body->setFixedWidth(BodyMaxWidth);
    }
    for (qsizetype i = 0; i < m_buttons.size(); ++i) {
        QString widest = request.buttons.at(i);
        // The default button is sized once, from its caption at the starting time. After that the
        // countdown changes only the text.
        if (m_countdown && i + 1 == request.defaultButton) {
            widest = countdownCaption();
        }
        m_buttons.at(i)->setFixedSize(std::max(72, metrics.horizontalAdvance(widest) + 24), 28);
    }
    // The heading's width plus fixed pixel amounts give the least width the title bar needs. The
    // extra 2 covers the outer layout's one-pixel margins on each side.
    const int titleWidth = 8 + 18 + 6 + headingRect.width() + 12 + 39 + 1;
    setMinimumWidth(std::max(titleWidth + 2, 240));
    adjustSize();
    // Fixing the size means ScreenFit::place, below, only moves the box, because it resizes only
    // windows whose minimum and maximum sizes differ.
    setFixedSize(size());

    if (m_countdown) {
        showCountdownCaption();
    }
    // Each tick takes 1000 ms off the time left, whatever interval is set here. A negative
    // interval counts as 0.
    m_tick->setInterval(std::max(tickMs, 0));
    connect(m_tick, &QTimer::timeout, this, &NoticeBox::tick);

    ScreenFit::place(this, size());
}

NoticeBox::~NoticeBox()
{
    enableOtherWindows();
}

int NoticeBox::showModal(const NoticeRequest& request, int tickMs)
{
    NoticeBox box(request, tickMs);
    // The box has no parent, so it opens on the active window's screen or the one under the
    // pointer.
    return box.exec();
}

QPushButton* NoticeBox::button(int number) const
{
    return number >= 1 && number <= m_buttons.size() ? m_buttons.at(number - 1) : nullptr;
}

void NoticeBox::done(int result)
{
    // Stopping the timer first keeps a tick from calling done() again on a box that is already
    // closing.
    m_tick->stop();
    QDialog::done(result);
}

void NoticeBox::keyPressEvent(QKeyEvent* event)
{
    // A box without buttons (the first-start notice) closes with Enter as with Esc: there is nothing else
    // the key could mean.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && m_buttons.isEmpty()) {
        if (!event->isAutoRepeat()) {
            done(0);
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void NoticeBox::showEvent(QShowEvent* event)
{
    disableOtherWindows();
    QDialog::showEvent(event);
    // A zero or out-of-range defaultButton falls back to button 1. With no buttons, nothing takes
    // focus.
    QPushButton* first = button(m_request.defaultButton) ? button(m_request.defaultButton) : button(1);
    if (first) {
        first->setDefault(true);
        first->setFocus(Qt::ActiveWindowFocusReason);
    }
    // The isActive check keeps a second show of a running box from restarting the interval. After
    // a hide, the count resumes from the time left.
    if (m_countdown && !m_tick->isActive()) {
        m_tick->start();
    }
}

void NoticeBox::hideEvent(QHideEvent* event)
{
    m_tick->stop();
    enableOtherWindows();
    QDialog::hideEvent(event);
}

bool NoticeBox::eventFilter(QObject* watched, QEvent* event)
{
    // An Enter held down since before the box opened (the one that started its command) repeats: that
    // is not a press of the box's button.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->isAutoRepeat()) {
            // Consumed here, so the button's auto-default press never sees it. A fresh press, not
            // auto-repeated, passes on.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void NoticeBox::tick()
{
    // From 3000 ms the ticks show 2 and 1, and the third closes the box. From 2500 they show 1.5
    // and 0.5, and the third closes it at -500.
    m_remainingMs -= 1000;
    if (m_remainingMs >= 1) {
        showCountdownCaption();
        emit countdownTicked(m_remainingMs);
        return;
    }
    m_tick->stop();
    emit countdownTicked(m_remainingMs);
    // countdownTicked is sent with the final value before done(), while the box is still open.
    done(m_request.defaultButton);
}

void NoticeBox::showCountdownCaption()
{
    // A screen reader reads what the button shows, seconds included.
    QPushButton* button = m_buttons.at(m_request.defaultButton - 1);
    button->setText(countdownCaption());
    button->setAccessibleName(button->text());
}

QString NoticeBox::countdownCaption() const
{
    return m_request.buttons.at(m_request.defaultButton - 1) + QStringLiteral(" (") + seconds(m_remainingMs)
        + QStringLiteral("秒)");
}

void NoticeBox::disableOtherWindows()
{
    // Running again while windows are held would find them all disabled and record none. It would
    // also overwrite the saved focus.
    if (!m_disabled.isEmpty()) {
        return;
    }
    m_focusBefore = QApplication::focusWidget();
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        const Qt::WindowType type = window->windowType();
        // Popups, tool tips and windows already disabled are left alone, so enabling them later
        // cannot turn on a window someone else turned off.
        if (window == this || type == Qt::Popup || type == Qt::ToolTip || !window->isEnabled()) {
            continue;
        }
        window->setEnabled(false);
        m_disabled.append(window);
    }
}

void NoticeBox::enableOtherWindows()
{
    // Emptying the list before using it means a second call, such as the destructor's after
    // hideEvent, leaves the windows alone.
    const auto disabled = std::exchange(m_disabled, {});
    for (const QPointer<QWidget>& window : disabled) {
        if (window) {
            window->setEnabled(true);
        }
    }
    // Disabling took the keyboard from the control that had it; give it back. When no control had it (the
    // box opened while a dialog was closing), it goes to a window the box held, as a window manager would.
    if (m_focusBefore && m_focusBefore->isEnabled() && m_focusBefore->isVisible()) {
        m_focusBefore->activateWindow();
        m_focusBefore->setFocus();
    } else {
        for (const QPointer<QWidget>& window : disabled) {
            if (window && window->isVisible() && window->isEnabled()) {
                window->activateWindow();
                break;
            }
        }
    }
    m_focusBefore.clear();
}
