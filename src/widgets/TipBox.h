// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLabel>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

class QTimer;
class QWidget;

// Hover tips for controls, and tips shown at once at a screen point.
class TipBox : public QObject
{
    Q_OBJECT
public:
    explicit TipBox(QObject* parent = nullptr);
    ~TipBox() override;

    void attachTip(QWidget* control, const QString& text);
    // Shows the text at the point for the usual tip time. Unlike a hover tip, a mouse release or a focus
    // change (the cell editor a double-click opens) does not hide it.
    void showTipAt(const QPoint& globalPos, const QString& text);
    QString lastShownText() const { return m_lastShownText; }
    // The tip window of showTipAt, null before the first; it is named by its text for accessibility.
    QLabel* tipWindow() const { return m_tip; }

    // Qt's tip time: ten seconds, longer for a long text.
    static int displayMs(const QString& text);

signals:
    void tipShown(QPoint globalPos, QString text);

private:
    QString m_lastShownText;
    QPointer<QLabel> m_tip;
    QTimer* m_hideTimer;
};
