// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Searches the memory this test program frees. While watching, every block handed to free(), or given up by
// realloc(), is searched for the watched texts just before it goes back to the allocator: what is found there
// is what an attacker reading the process's freed memory would find. Include it in one file of a test program
// only: it defines free() and realloc() for the whole program.
//
// Memory is not cleared when it is handed out again, so a block could carry a copy the test itself freed
// earlier: clean() before the test makes its texts clears every block freed from then on, for good.
//
// It needs glibc (its __libc_ entry points) and the plain allocator: on Windows, and under AddressSanitizer,
// which owns free() itself, isAvailable() is false and the test skips.
#include <QByteArray>
#include <QList>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define TAVRINEL_FREED_MEMORY 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVRINEL_FREED_MEMORY 0
#endif
#endif
#if !defined(TAVRINEL_FREED_MEMORY) && defined(__GLIBC__)
#define TAVRINEL_FREED_MEMORY 1
#endif
#if !defined(TAVRINEL_FREED_MEMORY)
#define TAVRINEL_FREED_MEMORY 0
#endif

#if TAVRINEL_FREED_MEMORY
#include <malloc.h>
#endif

namespace FreedMemory
{
    // The watched texts live outside the heap, so that searching allocates nothing and finds no copy of them.
    struct Watch {
        static constexpr int MaxTexts = 256;
        static constexpr int MaxLength = 128;
        char texts[MaxTexts][MaxLength];
        std::size_t lengths[MaxTexts];
        int count = 0;
        std::atomic<bool> on { false };
        std::atomic<bool> clean { false };
        std::atomic<int> found { 0 };
        std::atomic<int> firstFound { -1 };
    };
    inline Watch watch;

    // Called at each find: a place for a debugger's breakpoint.
    [[gnu::noinline]] inline void found()
    {
        asm volatile("");
    }

    // Searches a block about to be freed, then clears it while cleaning.
    inline void release(void* block)
    {
#if TAVRINEL_FREED_MEMORY
        if (!block || !watch.clean.load(std::memory_order_acquire)) {
            return;
        }
        const std::size_t size = malloc_usable_size(block);
        if (watch.on.load(std::memory_order_acquire)) {
            for (int i = 0; i < watch.count; ++i) {
                if (memmem(block, size, watch.texts[i], watch.lengths[i])) {
                    int none = -1;
                    watch.firstFound.compare_exchange_strong(none, i);
                    watch.found.fetch_add(1);
                    found();
                    break;
                }
            }
        }
        std::memset(block, 0, size);
#else
        (void)block;
#endif
    }

    inline bool isAvailable()
    {
        return TAVRINEL_FREED_MEMORY != 0;
    }

    // Clears every block freed from now on, to the end of the program: the watched texts a test frees after its
    // search then leave no stale copy for the next one either.
    inline void clean()
    {
        watch.clean.store(true, std::memory_order_release);
    }

    // Starts watching for these texts (each of 4 to MaxLength bytes); cleans as well.
    inline void start(const QList<QByteArray>& texts)
    {
        clean();
        watch.on = false;
        watch.count = 0;
        for (const QByteArray& text : texts) {
            if (watch.count < Watch::MaxTexts && text.size() >= 4 && text.size() <= Watch::MaxLength) {
                std::memcpy(watch.texts[watch.count], text.constData(), std::size_t(text.size()));
                watch.lengths[watch.count] = std::size_t(text.size());
                ++watch.count;
            }
        }
        watch.found = 0;
        watch.firstFound = -1;
        watch.on.store(true, std::memory_order_release);
    }

    // Stops watching; returns how many freed blocks held a watched text.
    inline int stop()
    {
        watch.on.store(false, std::memory_order_release);
        return watch.found.load();
    }

    // The first watched text found, for the failure message.
    inline QByteArray firstFound()
    {
        const int i = watch.firstFound.load();
        return i < 0 ? QByteArray() : QByteArray(watch.texts[i], qsizetype(watch.lengths[i]));
    }
} // namespace FreedMemory

#if TAVRINEL_FREED_MEMORY
extern "C" {
void __libc_free(void* block);
void* __libc_malloc(std::size_t size);
void* __libc_realloc(void* block, std::size_t size);

void free(void* block) noexcept
{
    FreedMemory::release(block);
    __libc_free(block);
}

void* realloc(void* block, std::size_t size) noexcept
{
    if (!block || !FreedMemory::watch.clean.load(std::memory_order_acquire)) {
        return __libc_realloc(block, size);
    }
    // While cleaning, a block always moves, so that the one given up is searched and cleared like a freed one.
    void* moved = size > 0 ? __libc_malloc(size) : nullptr;
    if (size > 0 && !moved) {
        return nullptr;
    }
    if (moved) {
        std::memcpy(moved, block, std::min(size, malloc_usable_size(block)));
    }
    free(block);
    return moved;
}
}
#endif
