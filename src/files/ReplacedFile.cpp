/*
 * Holds the descriptor of a file that a commit replaced, so that closing it, and with that giving
 * its space back, happens at a chosen moment: in the destructor, or through letGoBeside as work
 * queued in g_lettingGo. A move takes the descriptor and leaves -1 behind, so only one holder ever
 * closes a given descriptor. waitForLetGo waits on every queued close and empties the list, under
 * the same mutex as letGoBeside.
 */
#include "files/ReplacedFile.h"

#include "threads/Beside.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace
{
    // Guards g_lettingGo for letGoBeside and waitForLetGo.
    std::mutex g_mutex;
    // Joined when the program ends, at the latest.
    std::vector<std::future<void>> g_lettingGo;

    void closeDescriptor(int descriptor)
    {
#ifdef Q_OS_UNIX
        // -1 marks an empty or moved-from holder, which has nothing to close.
        if (descriptor >= 0) {
            ::close(descriptor);
        }
#else
        Q_UNUSED(descriptor);
#endif
    }
} // namespace

ReplacedFile::ReplacedFile(int descriptor)
    : m_descriptor(descriptor)
{
}

ReplacedFile::~ReplacedFile()
{
    closeDescriptor(m_descriptor);
}

ReplacedFile::ReplacedFile(ReplacedFile&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

ReplacedFile& ReplacedFile::operator=(ReplacedFile&& other) noexcept
{
    // Without this check a self-move would close the descriptor, keep its number and close it
    // again in the destructor.
    if (this != &other) {
        closeDescriptor(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

void ReplacedFile::letGoBeside(ReplacedFile file)
{
    if (!file.isHeld()) {
        return;
    }
    const std::lock_guard<std::mutex> lock(g_mutex);
    // Finished closes are dropped first, so the list keeps only pending ones; a zero wait polls
    // without blocking.
    std::erase_if(g_lettingGo,
        [](const std::future<void>& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    // Taking the descriptor leaves `file` empty, so its destructor at the end of this function
    // closes nothing and the queued work alone does.
    const int descriptor = std::exchange(file.m_descriptor, -1);
    g_lettingGo.push_back(beside([descriptor] { closeDescriptor(descriptor); }));
}

void ReplacedFile::waitForLetGo()
{
    const std::lock_guard<std::mutex> lock(g_mutex);
    for (std::future<void>& f : g_lettingGo) {
        f.wait(); // runs the work here when no thread could be started for it
    }
    g_lettingGo.clear();
}
