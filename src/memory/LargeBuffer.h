#pragma once

#include <QByteArray>

#include <cstddef>

// Buffers of megabytes (a whole store file, its body, its value index). Where the first touch of
// fresh memory costs a fault per 4 KiB page, ten megabytes cost tens of milliseconds; such buffers
// ask for transparent huge pages before they are first written.
namespace LargeBuffer
{
    // A transparent huge page.
    constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;
    // Asks for huge pages over the whole 2 MiB pages inside the range; smaller ranges are left alone.
    void advise(void* data, std::size_t size);
    // An array of this many bytes, not initialized, advised as above.
    QByteArray uninitialized(qsizetype size);
} // namespace LargeBuffer
