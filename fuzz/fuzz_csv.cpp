/*
 * libFuzzer entry point running the CSV parse check on each input.
 */
#include "FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzChecks::run(&FuzzChecks::csvParse, data, size);
}
