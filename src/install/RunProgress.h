#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

/** How far a run has got, written by the threads doing it and read by whoever shows it.
    Counters only, so that neither side ever waits for the other. */
struct RunProgress final
{
    /** What a run has to do: the bytes of its bundles' files, and the fsyncs that put those
        files and their folders on disk. */
    struct Work
    {
        std::int64_t bytes = 0;
        std::int64_t syncs = 0;
    };

    /** What one fsync weighs against bytes written. A sync waits for the disk and, on a slow or
        busy one, takes far longer than the writing of a small file: counted by bytes alone,
        the share done reached its end while the syncs still had most of the run before them. */
    static constexpr std::int64_t bytesPerSync = 1 << 20;

    /** What the run has to do in all, set as it starts (by the run, not by whoever shows it:
        reckoning it reads the archives and looks at the install folders). */
    std::atomic<std::int64_t> bytesPlanned { 0 };
    std::atomic<std::int64_t> syncsPlanned { 0 };

    /** Bytes of the bundles' files written and synced so far, over every format of the run. */
    std::atomic<std::int64_t> bytesWritten { 0 };

    /** Files and folders put on disk (fsync) so far, of those counted in Work::syncs. */
    std::atomic<std::int64_t> syncsDone { 0 };

    /** Formats now waiting for another copy of the installer to release their bundle. */
    std::atomic<int> formatsWaiting { 0 };

    /** The share of the planned work done, 0 to 99: 100 is for whoever knows that the run has
        ended, as what is left after the last counted step (removing an old bundle) still takes
        time. 0 until the run has planned its work. */
    int percentDone() const
    {
        const auto weigh = [] (std::int64_t bytes, std::int64_t syncs) { return bytes + syncs * bytesPerSync; };
        const auto bytes = bytesPlanned.load(), syncs = syncsPlanned.load();
        const auto all = weigh (bytes, syncs);

        if (all <= 0)
            return 0;

        const auto done = weigh (std::min (bytesWritten.load(), bytes), std::min (syncsDone.load(), syncs));
        return (int) std::min<std::int64_t> (done * 100 / all, 99);
    }
};
