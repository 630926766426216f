// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/WipedBytes.h"

#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

WipedBytes::WipedBytes(qsizetype size, Qt::Initialization)
{
    if (size <= 0) {
        return;
    }
    m_data = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
    if (!m_data) {
        throw std::bad_alloc();
    }
    m_data[size] = '\0';
    m_size = size;
}

WipedBytes::WipedBytes(QByteArrayView bytes)
    : WipedBytes(bytes.size(), Qt::Uninitialized)
{
    if (m_size > 0) {
        std::memcpy(m_data, bytes.data(), static_cast<size_t>(m_size));
    }
}

WipedBytes::WipedBytes(const WipedBytes& other)
    : WipedBytes(other.view())
{
}

WipedBytes& WipedBytes::operator=(const WipedBytes& other)
{
    if (this != &other) {
        *this = WipedBytes(other.view());
    }
    return *this;
}

WipedBytes::WipedBytes(WipedBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{
}

WipedBytes& WipedBytes::operator=(WipedBytes&& other) noexcept
{
    if (this != &other) {
        clear();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void WipedBytes::truncate(qsizetype size)
{
    if (size >= 0 && size < m_size) {
        // The old zero byte among them: the allocation past the new size is all zeros from here on.
        sodium_memzero(m_data + size, static_cast<size_t>(m_size - size));
        m_size = size;
    }
}

void WipedBytes::clear()
{
    if (m_data) {
        sodium_memzero(m_data, static_cast<size_t>(m_size)); // what truncate() left past it is zeros
        std::free(m_data);
    }
    m_data = nullptr;
    m_size = 0;
}

void WipedBytes::wipe(QByteArray& bytes)
{
    // data() of an array held here alone writes in place; on a shared one it would copy first.
    if (bytes.isDetached() && bytes.capacity() > 0) {
        sodium_memzero(bytes.data(), static_cast<size_t>(bytes.capacity()));
    }
    bytes = QByteArray();
}

void WipedBytes::wipe(QString& text)
{
    if (text.isDetached() && text.capacity() > 0) {
        sodium_memzero(text.data(), static_cast<size_t>(text.capacity()) * sizeof(QChar));
    }
    text = QString();
}
