#pragma once

#include <future>
#include <memory>
#include <system_error>

// Runs work on another core while the caller goes on; where no thread can be started the work runs
// when its result is asked for. The work may own what it needs (moved in).
template <typename Work> auto beside(Work work)
{
    auto shared = std::make_shared<Work>(std::move(work));
    auto run = [shared] { return (*shared)(); };
    try {
        return std::async(std::launch::async, run);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, run);
    }
}
