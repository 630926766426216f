// SPDX-License-Identifier: GPL-3.0-or-later

#include "widgets/WaitCursor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>

WaitCursor::WaitCursor()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // Paints only: timers, queued calls and input wait for the event loop, so no handler runs in between.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

WaitCursor::~WaitCursor()
{
    QGuiApplication::restoreOverrideCursor();
}
