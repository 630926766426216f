#pragma once

// Start-up fills a few megabytes of fresh heap: font faces and their tables, shaping data, the window's
// pictures. Where the first touch of every 4 KiB page is costly, huge pages over that heap cost a fraction.
class StartupHeap
{
public:
    // Grows the heap once by a reserve and asks for huge pages over it; blocks of up to 32 MiB then
    // come from the heap rather than from mappings of their own. Call first thing in main().
    static void reserve();
};
