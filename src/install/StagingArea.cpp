/*
 * Moves bundles into and out of place through the staging folder using renames alone. create makes
 * the folder and fails when an earlier one is still there; replaceBundle renames the finished new
 * bundle into place, swapping atomically where renameat2 can and otherwise setting the old one
 * aside first; takeOutBundle moves an installed bundle in for deletion; cleanUp returns a
 * set-aside bundle when the place is empty and removes the folder.
 */
#include "install/StagingArea.h"

#include "install/FailureReasons.h"
#include "install/PosixFiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace
{
    using FailureReasons::failWithErrno;

    bool rename (const FilePath& from, const FilePath& to)
    {
        return PosixFiles::retryingInterrupted ([&] { return ::rename (PosixFiles::path (from), PosixFiles::path (to)); }) == 0;
    }

    bool exchangeIsUnsupported (int errorNumber)
    {
        // These errors mean the exchange itself is unavailable, so replaceBundle falls back to two
        // renames.
        return errorNumber == EINVAL || errorNumber == ENOSYS || errorNumber == EOPNOTSUPP;
    }
}

StagingArea::StagingArea (const FilePath& installFolder, const juce::String& bundleName)
    : bundle (installFolder.getChild (bundleName.toStdString())),
      folder (installFolder.getChild ("." + bundleName.toStdString() + ".staging")),
      lockFile (installFolder.getChild ("." + bundleName.toStdString() + ".lock"))
{
}

juce::Result StagingArea::create() const
{
    if (PosixFiles::retryingInterrupted ([this] { return ::mkdir (PosixFiles::path (folder), PosixFiles::folderMode); }) == 0)
        return juce::Result::ok();

    // EEXIST means a staging folder left by an earlier run.
    return errno == EEXIST ? juce::Result::fail (FailureReasons::leftoversInTheWay (folder))
                           : failWithErrno();
}

juce::Result StagingArea::replaceBundle (Exchange exchange) const
{
    const auto newBundle = getNewBundle();

    // With no bundle in place a single rename is enough.
    if (! PosixFiles::exists (bundle))
        return rename (newBundle, bundle) ? juce::Result::ok() : failWithErrno();

    if (exchange == Exchange::whereSupported)
    {
        const auto exchanged = PosixFiles::retryingInterrupted ([&]
        {
            return ::renameat2 (AT_FDCWD, PosixFiles::path (newBundle), AT_FDCWD, PosixFiles::path (bundle), RENAME_EXCHANGE);
        });

        if (exchanged == 0)
            return juce::Result::ok();

        // Any other failure is reported as is, without trying the fallback.
        if (! exchangeIsUnsupported (errno))
            return failWithErrno();
    }

    const auto setAside = getSetAsideBundle();

    if (! rename (bundle, setAside))
        return failWithErrno();

    if (rename (newBundle, bundle))
        return juce::Result::ok();

    // Taken before the restoring rename, which may change errno.
    const auto result = failWithErrno();

    // Should this fail too, cleanUp() tries again and keeps the copy until it succeeds.
    rename (setAside, bundle);
    return result;
}

juce::Result StagingArea::takeOutBundle() const
{
    return rename (bundle, getRemovedBundle()) ? juce::Result::ok() : failWithErrno();
}

std::optional<FilePath> StagingArea::cleanUp() const
{
    if (! PosixFiles::exists (folder))
        return std::nullopt;

    // Only a real folder of ours can hold a set-aside bundle; a link or file is just removed.
    if (PosixFiles::isRealDirectory (folder))
    {
        const auto setAside = getSetAsideBundle();

        // Restores only when the place is empty; if that rename fails, the folder is kept and the
        // copy's path returned.
        if (! PosixFiles::exists (bundle) && PosixFiles::exists (setAside) && ! rename (setAside, bundle))
            return setAside;
    }

    return PosixFiles::removeAll (folder);
}
