#pragma once

#include <atomic>
#include <cstdint>

/** How far a run has got, written by the threads doing it and read by whoever shows it.
    Counters only, so that neither side ever waits for the other. */
struct RunProgress final
{
    /** Bytes of the bundles' files written so far, over every format of the run. */
    std::atomic<std::int64_t> bytesWritten { 0 };

    /** Formats now waiting for another copy of the installer to release their bundle. */
    std::atomic<int> formatsWaiting { 0 };
};
