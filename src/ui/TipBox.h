#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

class QWidget;

// Hover tips for controls, and tips shown at once at a screen point.
class TipBox : public QObject
{
    Q_OBJECT
public:
    explicit TipBox(QObject* parent = nullptr);

    void attachTip(QWidget* control, const QString& text);
    void showTipAt(const QPoint& globalPos, const QString& text);
    QString lastShownText() const { return m_lastShownText; }

signals:
    void tipShown(QPoint globalPos, QString text);

private:
    QString m_lastShownText;
};
