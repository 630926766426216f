#include "app/StartupHeap.h"

#include "memory/LargeBuffer.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#endif

void StartupHeap::reserve()
{
#if defined(Q_OS_LINUX) && defined(__GLIBC__)
    constexpr auto hugePage = std::uintptr_t(LargeBuffer::kHugePageBytes);
    constexpr std::size_t reserveBytes = 16 << 20;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // A huge page is taken only at the first touch of a whole aligned 2 MiB: the reserve starts at such a
    // boundary, and nothing may be written into it before the advice. The break is moved to one page below the
    // boundary; the C library takes the gap as somebody else's and puts the header of its top in that page.
    const auto start = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t from = (start + page + hugePage - 1) & ~(hugePage - 1);
    if (sbrk(static_cast<intptr_t>(from - page - start)) == reinterpret_cast<void*>(-1)) {
        return;
    }
    // One block of the whole reserve grows the heap; only its far end is written, the header of what is left
    // on top. Freed, it joins the top, and the heap keeps it (trimming starts far above the reserve).
    mallopt(M_MMAP_THRESHOLD, 2 * reserveBytes);
    // Setting a threshold ends the C library's own tuning of both, which would have kept the buffers of a
    // big book (a store file, an exchange text: ten megabytes and more) in the heap for reuse. Freed memory
    // of that order therefore stays in the heap too, rather than being faulted in afresh by the next command.
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    void* volatile block = std::malloc(reserveBytes);
    std::free(block);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    if (end > from) {
        madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
    }
    // A font face's tables or a window's picture would otherwise each get a mapping of fresh small pages;
    // 32 MiB is the most the library's own tuning would have raised the threshold to.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // Small blocks freed by the hundred thousand (a cleared book's rows) are merged as they are freed,
    // not all at once inside the next large request, which would then stall a load.
    mallopt(M_MXFAST, 0);
#endif
}
