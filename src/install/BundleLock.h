#pragma once

#include "install/FilePath.h"

/** Keeps other copies of the installer away from one bundle while a run changes it.

    The lock is an flock on a small file beside the bundle's staging folder. The kernel
    releases it when its holder ends in any way, so a killed run never leaves a bundle locked.
    The holder removes the file when done; whoever gets the lock checks that the file they
    locked is still the one at the path, so removing it never lets two runs in at once.

    Anyone who may write to a shared install folder may also plant something at the lock's
    name: only a regular file is opened, without following a link and without waiting, so a
    FIFO, a link or a folder there is reported, never waited on. */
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
        failed,     // the lock file cannot be made: see getErrorNumber()
        unusable    // something else is at the lock's name, or a lock file that cannot be
                    // opened: see getErrorNumber(), 0 for anything but a regular file
    };

    /** Takes the lock, waiting up to the given time for another run to end (0: one try). */
    Outcome acquire (int millisecondsToWait);

    /** The errno of a failed or unusable acquire(). */
    int getErrorNumber() const noexcept    { return errorNumber; }

private:
    enum class Attempt { acquired, busy, retry, failed, unusable };

    Attempt tryOnce();
    Attempt whyNotOpened (int openError);
    void release();

    FilePath file;
    int fd = -1;
    int errorNumber = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BundleLock)
};
