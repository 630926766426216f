#include "widgets/SecretClipboard.h"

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
        return;
    }
    auto* data = new QMimeData;
    data->setText(text);
    // KDE's Klipper and other Linux clipboard managers skip content with this hint.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
#ifdef Q_OS_WIN
    // Windows keeps such content out of the clipboard history and the cloud clipboard.
    const QByteArray zero(4, '\0');
    data->setData(
        QStringLiteral("application/x-qt-windows-mime;value=\"ExcludeClipboardContentFromMonitorProcessing\""), zero);
    data->setData(QStringLiteral("application/x-qt-windows-mime;value=\"CanIncludeInClipboardHistory\""), zero);
    data->setData(QStringLiteral("application/x-qt-windows-mime;value=\"CanUploadToCloudClipboard\""), zero);
#endif
    clipboard->setMimeData(data);
    m_copied = text;
    if (m_delayMs > 0) {
        m_timer.start(m_delayMs);
    } else {
        m_timer.stop();
    }
}

bool SecretClipboard::holdsCopy() const
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard && !m_copied.isNull() && clipboard->text() == m_copied;
}

void SecretClipboard::clearCopy()
{
    m_timer.stop();
    if (holdsCopy()) {
        QGuiApplication::clipboard()->clear();
    }
    m_copied = QString();
}
