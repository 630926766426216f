/*
 * Allocates byte arrays left uninitialized and, on Linux, asks for transparent huge pages over the
 * 2 MiB-aligned part of their memory.
 */
#include "memory/LargeBuffer.h"

#include <cstdint>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

void LargeBuffer::advise(void* data, std::size_t size)
{
#ifdef Q_OS_LINUX
    constexpr auto kHugePage = std::uintptr_t(kHugePageBytes);
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // first rounds the start up and last rounds the end down to 2 MiB: a start at 3 MiB with 6 MiB
    // gives 4 to 8 MiB; a range holding no whole page gives nothing.
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
    if (data && last > first) {
        // Only advice: where the kernel declines, the buffer works the same with small pages.
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

QByteArray LargeBuffer::uninitialized(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    advise(bytes.data(), std::size_t(size));
    return bytes;
}
