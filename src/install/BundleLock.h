#pragma once

#include "install/FilePath.h"

/** Keeps other copies of the installer away from one bundle while a run changes it.

    The lock is an flock on a small file beside the bundle's staging folder. The kernel
    releases it when its holder ends in any way, so a killed run never leaves a bundle locked.
    The holder removes the file when done; whoever gets the lock checks that the file they
    locked is still the one at the path, so removing it never lets two runs in at once. */
class BundleLock final
{
public:
    explicit BundleLock (FilePath lockFile);

    /** Releases the lock, if held. */
    ~BundleLock();

    enum class Outcome
    {
        acquired,
        busy,       // another run held it for the whole wait
        failed      // the lock file cannot be made or opened: see getErrorNumber()
    };

    /** Takes the lock, waiting up to the given time for another run to end (0: one try). */
    Outcome acquire (int millisecondsToWait);

    /** The errno of a failed acquire(). */
    int getErrorNumber() const noexcept    { return errorNumber; }

private:
    enum class Attempt { acquired, busy, retry, failed };

    Attempt tryOnce();
    void release();

    FilePath file;
    int fd = -1;
    int errorNumber = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BundleLock)
};
