#pragma once

#include <future>
#include <system_error>

// Runs work on another core while the caller goes on; where no thread can be started the work runs
// when its result is asked for.
template <typename Work> auto beside(Work work)
{
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, work);
    }
}
