// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/SecureBytes.h"

#include <sodium.h>

#include <cstring>
#include <new>
#include <utility>

SecureBytes::SecureBytes(std::size_t size)
    : m_size(size)
{
    // Size 0 allocates nothing and leaves m_data null, so an empty value needs no sodium
    // initialisation.
    if (size == 0) {
        return;
    }
    // sodium_init must succeed before sodium_malloc; its failure is reported the way a failed
    // allocation is, as std::bad_alloc.
    if (sodium_init() < 0) {
        throw std::bad_alloc();
    }
    m_data = static_cast<unsigned char*>(sodium_malloc(size));
    if (!m_data) {
        throw std::bad_alloc();
    }
    // sodium_malloc does not hand out zeroed memory, so every new buffer starts as zeros.
    sodium_memzero(m_data, size);
}

SecureBytes::SecureBytes(const char* data, std::size_t size)
    : SecureBytes(size)
{
    // With size 0, data may be null and m_data is null, so the copy is skipped.
    if (size > 0) {
        std::memcpy(m_data, data, size);
    }
}

SecureBytes SecureBytes::fromByteArray(const QByteArray& bytes)
{
    return SecureBytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

SecureBytes::~SecureBytes()
{
    clear();
}

SecureBytes::SecureBytes(SecureBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{
}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept
{
    // Without this self-move check, clear() would free the very buffer being kept.
    if (this != &other) {
        clear();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void SecureBytes::clear()
{
    if (m_data) {
        sodium_free(m_data); // wipes before freeing
    }
    // Leaves the value empty, so the destructor's later clear() does nothing more.
    m_data = nullptr;
    m_size = 0;
}
