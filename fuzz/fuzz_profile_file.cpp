// SPDX-License-Identifier: GPL-3.0-or-later

#include "FuzzChecks.h"

// Hands every fuzz input to the settings file read-and-write check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzChecks::run(&FuzzChecks::profileFile, data, size);
}
