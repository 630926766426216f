// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// A user's text (a row of the table, a kept copy of one) on the ordinary heap, overwritten whenever it is
// released: when the buffer goes, is cleared, is given other bytes or gets shorter. Freed memory then holds
// none of it. Unlike SecureBytes it costs no locked page of its own, so a hundred thousand rows cost about
// what their text costs; it is not kept out of swap. Like QByteArray, its bytes are followed by a zero byte.
class WipedBytes
{
public:
    WipedBytes() = default;
    explicit WipedBytes(QByteArrayView bytes);
    // Room for `size` bytes, not yet written.
    WipedBytes(qsizetype size, Qt::Initialization);
    ~WipedBytes() { clear(); }

    WipedBytes(const WipedBytes& other);
    WipedBytes& operator=(const WipedBytes& other);
    WipedBytes(WipedBytes&& other) noexcept;
    WipedBytes& operator=(WipedBytes&& other) noexcept;

    char* data() { return m_data; } // null when empty
    const char* constData() const { return m_data ? m_data : ""; }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    QByteArrayView view() const { return QByteArrayView(constData(), m_size); }
    // A copy that Qt's containers own: the caller wipes it (wipe()) when done.
    QByteArray toByteArray() const { return QByteArray(constData(), m_size); }

    // Keeps the first `size` bytes and overwrites the rest, in the same allocation.
    void truncate(qsizetype size);
    // Overwrites every byte and frees the buffer.
    void clear();

    // Overwrites a Qt container's text and empties it, when this is its only holder; a shared one is only
    // let go (its other holder still uses the text), as is text Qt does not own.
    static void wipe(QByteArray& bytes);
    static void wipe(QString& text);

private:
    char* m_data = nullptr;
    qsizetype m_size = 0; // the allocation may be longer (truncate()); its bytes past m_size are zeros
};
