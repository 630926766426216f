// SPDX-License-Identifier: GPL-3.0-or-later

#include "widgets/SecretClipboard.h"

#include "core/Platform.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

SecretClipboard::SecretClipboard(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SecretClipboard::clearCopy);
}

SecretClipboard::~SecretClipboard()
{
    clearCopy();
}

void SecretClipboard::copy(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        // Without a clipboard, nothing is copied or remembered.
        return;
    }
    auto* data = new QMimeData;
    data->setText(text);
    // The clipboard takes ownership of the mime data.
    Platform::markClipboardSecret(*data);
    clipboard->setMimeData(data);
    m_copied = text;
    if (m_delayMs > 0) {
        m_timer.start(m_delayMs);
    } else {
        // With no delay, a clear scheduled by an earlier copy is cancelled. This copy then stays
        // until clearCopy() runs or the object goes.
        m_timer.stop();
    }
}

bool SecretClipboard::holdsCopy() const
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // The null check matters: Qt treats a null string as equal to an empty one, so with no copy an
    // empty clipboard would otherwise count as held.
    return clipboard && !m_copied.isNull() && clipboard->text() == m_copied;
}

void SecretClipboard::clearCopy()
{
    // Stopping the timer keeps a copy that is cleared now from being cleared again later.
    m_timer.stop();
    if (holdsCopy()) {
        QGuiApplication::clipboard()->clear();
    }
    m_copied = QString();
}
