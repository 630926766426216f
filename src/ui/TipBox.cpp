/*
 * Sets hover tips on widgets and shows a tip at once at a global point, remembering its text and
 * emitting tipShown.
 */
#include "ui/TipBox.h"

#include <QToolTip>
#include <QWidget>

TipBox::TipBox(QObject* parent)
    : QObject(parent)
{
}

void TipBox::attachTip(QWidget* control, const QString& text)
{
    if (control) {
        control->setToolTip(text);
    }
}

void TipBox::showTipAt(const QPoint& globalPos, const QString& text)
{
    QToolTip::showText(globalPos, text);
    m_lastShownText = text;
    emit tipShown(globalPos, text);
}
