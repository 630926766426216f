// SPDX-License-Identifier: GPL-3.0-or-later

#include "widgets/TipBox.h"

#include <QLabel>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

// The timer is single-shot and restarted by each showTipAt, so a new tip always gets its full
// time.
TipBox::TipBox(QObject* parent)
    : QObject(parent)
    , m_hideTimer(new QTimer(this))
{
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, [this] {
        if (m_tip) {
            m_tip->hide();
        }
    });
}

TipBox::~TipBox()
{
    // The tip window is made with no parent, so no object tree deletes it. The QPointer is null if
    // the window is already gone.
    delete m_tip.data();
}

void TipBox::attachTip(QWidget* control, const QString& text)
{
    if (control) {
        control->setToolTip(text);
    }
}

int TipBox::displayMs(const QString& text)
{
    // Texts of 100 characters or fewer get 10000 ms; a text of 150 characters gets 10000 + 40 × 50
    // = 12000 ms.
    return 10000 + 40 * std::max<int>(0, static_cast<int>(text.size()) - 100);
}

void TipBox::showTipAt(const QPoint& globalPos, const QString& text)
{
    if (!m_tip) {
        // A tool-tip window of our own: QToolTip hides its tip on any press, release or focus change.
        m_tip = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        m_tip->setObjectName(QStringLiteral("copyTip"));
        // Showing without activating leaves the keyboard in the window that asked for the tip.
        m_tip->setAttribute(Qt::WA_ShowWithoutActivating);
        m_tip->setPalette(QToolTip::palette());
        m_tip->setForegroundRole(QPalette::ToolTipText);
        m_tip->setBackgroundRole(QPalette::ToolTipBase);
        m_tip->setAutoFillBackground(true);
        m_tip->setMargin(3);
        m_tip->setFrameStyle(QFrame::Box | QFrame::Plain);
    }
    m_tip->setText(text);
    m_tip->setWindowTitle(text);
    m_tip->setAccessibleName(text);
    m_tip->adjustSize();
    // Below and right of the pointer, as a hover tip sits.
    m_tip->move(globalPos + QPoint(2, 16));
    m_tip->show();
    m_tip->raise();
    // Reusing the window for a second tip replaces its text and restarts the countdown for the new
    // length.
    m_hideTimer->start(displayMs(text));
    m_lastShownText = text;
    emit tipShown(globalPos, text);
}
