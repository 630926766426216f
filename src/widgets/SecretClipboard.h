// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// Puts copied cells on the system clipboard marked as secret, so that clipboard managers and the
// clipboard history neither keep nor sync them, and takes them off again: after a delay, and when
// this object goes (the book window closes, the program ends) - but only while the clipboard still
// holds what was put there, so that a later copy of the user's is left alone.
class SecretClipboard : public QObject
{
    Q_OBJECT
public:
    explicit SecretClipboard(QObject* parent = nullptr);
    ~SecretClipboard() override;

    // Milliseconds from a copy to its clearing; 0 keeps copies until this object goes.
    void setClearDelay(int ms) { m_delayMs = ms; }
    int clearDelay() const { return m_delayMs; }

    void copy(const QString& text);
    // Whether the clipboard still holds the last text copied here.
    bool holdsCopy() const;
    // Empties the clipboard if it still holds the last copy; forgets the copy either way.
    void clearCopy();

private:
    QTimer m_timer;
    QString m_copied;
    int m_delayMs = 0;
};
