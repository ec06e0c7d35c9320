#include "install/BundleLock.h"

#include "install/PosixFiles.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Often enough that a run which just ended is followed at once, seldom enough to cost nothing.
    constexpr int retryIntervalMs = 50;

    constexpr int maxImmediateRetries = 10;

    constexpr mode_t lockFileMode = 0666;   // narrowed by the umask
}

BundleLock::BundleLock (FilePath lockFile) : file (std::move (lockFile))
{
}

BundleLock::~BundleLock()
{
    release();
}

BundleLock::Outcome BundleLock::acquire (int millisecondsToWait)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (0, millisecondsToWait));

    for (int immediateRetries = 0;;)
    {
        const auto attempt = tryOnce();

        if (attempt == Attempt::acquired)
            return Outcome::acquired;

        if (attempt == Attempt::failed)
            return Outcome::failed;

        if (attempt == Attempt::unusable)
            return Outcome::unusable;

        // A file removed under us is tried again at once, a few times even without a wait.
        if (attempt == Attempt::retry && ++immediateRetries <= maxImmediateRetries)
            continue;

        if (std::chrono::steady_clock::now() >= deadline)
            return Outcome::busy;

        juce::Thread::sleep (retryIntervalMs);
    }
}

BundleLock::Attempt BundleLock::tryOnce()
{
    // Anything but a regular file is refused before it is opened: opening a device can act.
    struct stat atPath;

    if (PosixFiles::lstat (file, atPath) == 0 && ! S_ISREG (atPath.st_mode))
    {
        errorNumber = 0;
        return Attempt::unusable;
    }

    // O_NOFOLLOW: a link planted at the lock's name is not followed anywhere. O_NONBLOCK: a
    // FIFO put there since the check cannot keep the open waiting for a writer. Read-only is
    // enough to lock, and lets a run go on in a folder where the file is left from before.
    const auto opened = PosixFiles::open (file, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, lockFileMode);

    if (opened < 0)
        return whyNotOpened (errno);

    struct stat held;

    if (PosixFiles::retryingInterrupted ([&] { return ::fstat (opened, &held); }) != 0)
    {
        errorNumber = errno;
        PosixFiles::close (opened);
        return Attempt::failed;
    }

    if (! S_ISREG (held.st_mode))
    {
        errorNumber = 0;
        PosixFiles::close (opened);
        return Attempt::unusable;
    }

    const auto locked = PosixFiles::retryingInterrupted ([&] { return ::flock (opened, LOCK_EX | LOCK_NB); });

    if (locked != 0)
    {
        errorNumber = errno;
        PosixFiles::close (opened);
        return errorNumber == EWOULDBLOCK ? Attempt::busy : Attempt::failed;
    }

    // The holder before us may have removed the file after we opened it: then the lock is on
    // a file nobody else will look at, and the path may already name a newer one.
    if (PosixFiles::lstat (file, atPath) == 0
         && held.st_dev == atPath.st_dev && held.st_ino == atPath.st_ino)
    {
        fd = opened;
        return Attempt::acquired;
    }

    PosixFiles::close (opened);
    return Attempt::retry;
}

BundleLock::Attempt BundleLock::whyNotOpened (int openError)
{
    struct stat atPath;
    errorNumber = openError;

    // Nothing there: the folder is what refused to hold a new file.
    if (PosixFiles::lstat (file, atPath) != 0)
        return Attempt::failed;

    if (! S_ISREG (atPath.st_mode))
        errorNumber = 0;

    return Attempt::unusable;
}

void BundleLock::release()
{
    if (fd < 0)
        return;

    // Removed while still held, so that whoever waits on this file sees it is gone and tries
    // the path again. Should removing fail, the empty file simply serves the next run.
    PosixFiles::retryingInterrupted ([this] { return ::unlink (PosixFiles::path (file)); });
    PosixFiles::close (fd);
    fd = -1;
}
