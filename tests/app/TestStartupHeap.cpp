#include "app/StartupHeap.h"

#include <QTest>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define TAVRINEL_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define TAVRINEL_OWN_ALLOCATOR 1
#endif
#endif

namespace
{
    struct Mapping {
        std::uintptr_t from = 0;
        std::uintptr_t to = 0;
        bool hugePages = false; // advised with MADV_HUGEPAGE
    };

    // The mappings of /proc/self/smaps, read without taking any heap memory: a block taken here would touch the
    // reserve the tests look at.
    template <typename Visit> void forEachMapping(Visit visit)
    {
        static char text[4 << 20];
        const int fd = ::open("/proc/self/smaps", O_RDONLY);
        if (fd < 0) {
            return;
        }
        size_t size = 0;
        for (ssize_t n; size < sizeof text && (n = ::read(fd, text + size, sizeof text - size)) > 0;) {
            size += size_t(n);
        }
        ::close(fd);
        std::string_view rest(text, size);
        Mapping mapping;
        bool open = false;
        while (!rest.empty()) {
            const size_t eol = std::min(rest.find('\n'), rest.size());
            const std::string_view line = rest.substr(0, eol);
            rest.remove_prefix(std::min(eol + 1, rest.size()));
            if (line.starts_with("VmFlags:")) {
                mapping.hugePages = line.find(" hg") != std::string_view::npos;
                if (open) {
                    visit(mapping);
                }
                open = false;
                continue;
            }
            const size_t dash = line.find('-');
            const size_t blank = line.find(' ');
            if (dash == std::string_view::npos || blank == std::string_view::npos || dash > blank) {
                continue;
            }
            char* end = nullptr;
            const std::uintptr_t from = std::strtoull(line.data(), &end, 16);
            if (end != line.data() + dash) {
                continue;
            }
            mapping = Mapping { from, std::strtoull(line.data() + dash + 1, nullptr, 16), false };
            open = true;
        }
    }

    Mapping mappingHolding(const void* address)
    {
        const auto at = reinterpret_cast<std::uintptr_t>(address);
        Mapping found;
        forEachMapping([&](const Mapping& m) {
            if (m.from <= at && at < m.to) {
                found = m;
            }
        });
        return found;
    }
} // namespace

class TestStartupHeap : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
#if !defined(Q_OS_LINUX) || !defined(__GLIBC__) || defined(TAVRINEL_OWN_ALLOCATOR)
        QSKIP("the reserve is made in the C library's own heap on Linux; a sanitizer brings its own allocator");
#endif
    }

    // A huge page is taken only at the first touch of a whole aligned 2 MiB: if the reserve were written to before
    // the advice (the heap's own headers), its first pages would stay small.
    void reserveIsAdvisedAndUntouched()
    {
        const auto breakBefore = reinterpret_cast<std::uintptr_t>(sbrk(0));
        StartupHeap::reserve();
        const auto breakAfter = reinterpret_cast<std::uintptr_t>(sbrk(0));
        Mapping reserve;
        forEachMapping([&](const Mapping& m) {
            if (m.hugePages && breakBefore <= m.from && m.to <= breakAfter && reserve.to == 0) {
                reserve = m;
            }
        });
        constexpr size_t checked = 4 << 20;
        static unsigned char resident[checked / 4096];
        const bool large = reserve.to - reserve.from >= checked;
        const bool queried = large && mincore(reinterpret_cast<void*>(reserve.from), checked, resident) == 0;
        QVERIFY2(large, "no advised reserve of 4 MiB or more at the top of the heap");
        QVERIFY(queried);
        QCOMPARE(std::count_if(std::begin(resident), std::end(resident), [](unsigned char r) { return r & 1; }), 0);
    }

    // The blocks start-up takes (a font face's tables, a window's picture) come from that reserve, not from
    // mappings of small pages of their own.
    void blocksComeFromTheReserve_data()
    {
        QTest::addColumn<int>("kib");
        QTest::newRow("256 KiB, a window picture") << 256;
        QTest::newRow("1 MiB, a face's glyph offsets") << 1024;
        QTest::newRow("3 MiB") << 3072;
    }
    void blocksComeFromTheReserve()
    {
        QFETCH(int, kib);
        const std::unique_ptr<char, decltype(&std::free)> block(
            static_cast<char*>(std::malloc(size_t(kib) * 1024)), &std::free);
        QVERIFY(block);
        // Its first bytes may share the page below the reserve with the header of the heap's top.
        QVERIFY(mappingHolding(block.get() + kib * 512).hugePages);
    }
};

QTEST_GUILESS_MAIN(TestStartupHeap)
#include "TestStartupHeap.moc"
