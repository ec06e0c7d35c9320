#include "install/BundleInstaller.h"

#include "install/BundleLock.h"
#include "install/BundleVerifier.h"
#include "install/DiskSync.h"
#include "install/EntryWriter.h"
#include "install/FailureReasons.h"
#include "install/Formats.h"
#include "install/InstallPlan.h"
#include "install/PosixFiles.h"
#include "install/RunProgress.h"
#include "install/StagingArea.h"

#include <cerrno>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace
{
    // What a file system typically takes at least for each file and folder, to reckon with.
    constexpr juce::int64 blockSize = 4096;

    juce::Result fail (const juce::String& reason)
    {
        return juce::Result::fail (reason);
    }

    std::string parentPath (const std::string& path)
    {
        const auto slash = path.rfind ('/');
        return slash == std::string::npos ? std::string() : path.substr (0, slash);
    }

    juce::int64 roundUpToBlock (juce::int64 numBytes)
    {
        return (numBytes + blockSize - 1) / blockSize * blockSize;
    }

    /** The format a bundle belongs to, by its extension, as the user knows it: "VST3". */
    juce::String formatNameOf (const juce::String& bundleName)
    {
        for (const auto& format : Formats::all())
            if (bundleName.endsWith (format.extension))
                return format.name;

        return bundleName;
    }
}

//==============================================================================
BundleInstaller::BundleInstaller (FilePath folder, juce::String name)
    : installFolder (std::move (folder)), bundleName (std::move (name))
{
}

FilePath BundleInstaller::getBundle() const
{
    return installFolder.getChild (bundleName.toStdString());
}

juce::Result BundleInstaller::install (const void* archiveData, size_t archiveSize, bool* unchanged) const
{
    return install (archiveData, archiveSize, nullptr, unchanged);
}

juce::Result BundleInstaller::install (const void* archiveData, size_t archiveSize, const StagedCallback& onStaged,
                                       bool* unchanged) const
{
    if (unchanged != nullptr)
        *unchanged = false;

    const InstallPlan plan { archiveData, archiveSize, bundleName };

    if (! plan.isValid())
        return fail (FailureReasons::damagedArchive());

    // A second install over a machine that has it already writes nothing, so that whoever runs
    // it over many machines learns which ones it changed.
    const auto inPlace = isInPlaceWithoutLock (archiveData, archiveSize);

    if (inPlace == InPlace::yes)
        return leaveInPlace (plan, unchanged);

    if (auto prepared = prepareInstallFolder(); prepared.failed())
        return prepared;

    const StagingArea staging { installFolder, bundleName };
    BundleLock bundleLock { staging.getLockFile() };

    if (const auto locked = acquireLock (bundleLock); locked != BundleLock::Outcome::acquired)
        return whyNotLocked (locked, bundleLock);

    if (const auto left = staging.cleanUp())
        return fail (FailureReasons::leftoversInTheWay (*left));

    // What a killed run left is tidied now: the bundle may be in place after all.
    if (inPlace == InPlace::undecided && isInPlace (archiveData, archiveSize) == InPlace::yes)
        return leaveInPlace (plan, unchanged);

    if (auto fits = checkFreeSpace (plan); fits.failed())
        return fits;

    auto result = staging.create();

    if (result.wasOk())
        result = unpack (plan, staging);

    // The files are on disk already; their names must be too before the swap, or a power cut
    // could leave a bundle in place whose folders are empty.
    if (result.wasOk())
        result = DiskSync::syncFolderTree (staging.getNewBundle(), runProgress != nullptr ? &runProgress->syncsDone : nullptr);

    if (result.wasOk())
        result = countSync (DiskSync::syncFolder (staging.getFolder()));

    if (result.wasOk())
    {
        if (onStaged != nullptr)
            onStaged (staging.getFolder());

        result = staging.replaceBundle();

        // The swap itself: once this returns, the new bundle is the one found after a power cut.
        // Should it fail, the new bundle is in place all the same, and the old one goes.
        if (result.wasOk())
            if (auto synced = countSync (DiskSync::syncFolder (installFolder)); synced.failed())
                result = fail (FailureReasons::installedButNotSaved (synced.getErrorMessage()));
    }

    // Removes the old bundle after a replacement, or the unpacked files after a failure;
    // should that fail, the next run tries again.
    staging.cleanUp();
    return result;
}

juce::Result BundleInstaller::uninstall (bool* removed) const
{
    if (removed != nullptr)
        *removed = false;

    // No folder, no bundle: and nothing is created to find that out.
    if (! PosixFiles::exists (installFolder))
        return juce::Result::ok();

    const StagingArea staging { installFolder, bundleName };
    BundleLock bundleLock { staging.getLockFile() };

    if (const auto locked = acquireLock (bundleLock); locked != BundleLock::Outcome::acquired)
    {
        // Where no run can take the lock, no other copy can change anything either.
        const auto nothingToDo = locked != BundleLock::Outcome::busy && ! PosixFiles::exists (staging.getBundle());
        return nothingToDo ? juce::Result::ok() : whyNotLocked (locked, bundleLock);
    }

    // Whether there is a bundle to remove is decided here, under the lock: another copy may
    // have installed one while this run waited.
    const auto left = staging.cleanUp();

    if (! PosixFiles::exists (staging.getBundle()))
        return juce::Result::ok();

    if (left.has_value())
        return fail (FailureReasons::leftoversInTheWay (*left));

    // Out of the hosts' sight first, so that no half-deleted bundle is ever found.
    auto result = staging.create();

    if (result.wasOk())
        result = staging.takeOutBundle();

    if (result.failed())
    {
        staging.cleanUp();
        return result;
    }

    if (removed != nullptr)
        *removed = true;

    if (const auto notDeleted = staging.cleanUp())
        return fail (FailureReasons::bundleNotFullyDeleted (notDeleted->toDisplayString()));

    // A removal that is reported must stay done after a power cut.
    if (auto synced = DiskSync::syncFolder (installFolder); synced.failed())
        return fail (FailureReasons::removedButNotSaved (synced.getErrorMessage()));

    return juce::Result::ok();
}

juce::Result BundleInstaller::leaveInPlace (const InstallPlan& plan, bool* unchanged) const
{
    if (unchanged != nullptr)
        *unchanged = true;

    // Nothing left to write counts as written, so that a run's share done still ends at all.
    if (runProgress != nullptr)
    {
        const auto work = countWork (plan);
        runProgress->bytesWritten += work.bytes;
        runProgress->syncsDone += work.syncs;
    }

    return juce::Result::ok();
}

BundleInstaller::InPlace BundleInstaller::isInPlace (const void* archiveData, size_t archiveSize) const
{
    const auto umask = PosixFiles::currentUmask();

    if (! umask.has_value())
        return InPlace::undecided;

    const BundleVerifier verifier { installFolder, bundleName };
    return verifier.holdsInstallOf (archiveData, archiveSize, *umask) ? InPlace::yes : InPlace::no;
}

BundleInstaller::InPlace BundleInstaller::isInPlaceWithoutLock (const void* archiveData, size_t archiveSize) const
{
    // A lock file or staging folder means a run at work or one that was killed: only the
    // lock's holder may judge the bundle then. Looked at again after the comparison, so that
    // a run that began meanwhile is not taken for a bundle in place.
    const StagingArea staging { installFolder, bundleName };
    const auto untouched = [&]
    {
        return ! PosixFiles::exists (staging.getLockFile()) && ! PosixFiles::exists (staging.getFolder());
    };

    if (! untouched())
        return InPlace::undecided;

    if (! PosixFiles::exists (staging.getBundle()))
        return InPlace::no;

    const auto inPlace = isInPlace (archiveData, archiveSize);
    return inPlace == InPlace::yes && ! untouched() ? InPlace::undecided : inPlace;
}

void BundleInstaller::cleanUpInterruptedRun() const
{
    const StagingArea staging { installFolder, bundleName };

    // Nothing left over: no lock file is made just to find that out.
    if (! PosixFiles::exists (staging.getFolder()))
        return;

    // A staging folder whose lock is held is a live run's work, not a leftover.
    BundleLock lock { staging.getLockFile() };

    if (lock.acquire (0) == BundleLock::Outcome::acquired)
        staging.cleanUp();
}

//==============================================================================
BundleLock::Outcome BundleInstaller::acquireLock (BundleLock& bundleLock) const
{
    if (runProgress == nullptr)
        return bundleLock.acquire (waitForOtherCopyMs);

    // One try first: only a wait that really happens is shown, so that the user knows why
    // nothing moves.
    if (const auto atOnce = bundleLock.acquire (0); atOnce != BundleLock::Outcome::busy)
        return atOnce;

    ++runProgress->formatsWaiting;
    const auto afterWait = bundleLock.acquire (waitForOtherCopyMs);
    --runProgress->formatsWaiting;
    return afterWait;
}

juce::Result BundleInstaller::prepareInstallFolder() const
{
    if (PosixFiles::exists (installFolder))
    {
        if (PosixFiles::isDirectory (installFolder))
            return juce::Result::ok();

        // A link to a folder that is gone, on a disk not mounted for instance, is no file; and
        // making its target could write where the disk belongs.
        struct stat target;
        const auto reachable = PosixFiles::retryingInterrupted ([&] { return ::stat (PosixFiles::path (installFolder), &target); }) == 0;
        return fail (reachable ? FailureReasons::installFolderIsFile() : FailureReasons::installFolderLinkIsBroken());
    }

    const auto missing = findMissingFolders();

    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder)
    {
        const auto made = PosixFiles::retryingInterrupted ([&] { return ::mkdir (PosixFiles::path (*folder), PosixFiles::folderMode); });

        if (made != 0 && errno != EEXIST)
            return fail (FailureReasons::cannotCreateFolder (errno));

        // A new folder's name is in its parent: synced, the bundle cannot lose its way there.
        if (auto synced = countSync (DiskSync::syncFolder (folder->getParent())); synced.failed())
            return synced;
    }

    return juce::Result::ok();
}

std::vector<FilePath> BundleInstaller::findMissingFolders() const
{
    // The install folder and those above it that are not there, innermost first.
    std::vector<FilePath> missing;

    for (auto folder = installFolder; ! PosixFiles::exists (folder) && folder != folder.getParent(); folder = folder.getParent())
        missing.push_back (folder);

    return missing;
}

juce::Result BundleInstaller::whyNotLocked (BundleLock::Outcome outcome, const BundleLock& lock) const
{
    if (outcome == BundleLock::Outcome::busy)
        return fail (FailureReasons::anotherCopyIsBusy (formatNameOf (bundleName)));

    if (outcome == BundleLock::Outcome::unusable)
        return fail (FailureReasons::lockFileUnusable (StagingArea { installFolder, bundleName }.getLockFile().toDisplayString(),
                                                       lock.getErrorNumber()));

    return fail (FailureReasons::forError (lock.getErrorNumber()));
}

juce::Result BundleInstaller::checkFreeSpace (const InstallPlan& plan) const
{
    struct statvfs volume;

    // Without an answer the writes themselves find out; so too on file systems that report
    // no blocks at all (/proc, an unlimited tmpfs): their free space says nothing.
    if (PosixFiles::retryingInterrupted ([&] { return ::statvfs (PosixFiles::path (installFolder), &volume); }) != 0
         || volume.f_blocks == 0)
        return juce::Result::ok();

    juce::int64 needed = 0;

    for (const auto& item : plan.getItems())
        needed += blockSize + roundUpToBlock (item.entry->size);

    const auto available = (juce::int64) volume.f_bavail * (juce::int64) volume.f_frsize;

    return needed <= available ? juce::Result::ok()
                               : fail (FailureReasons::notEnoughSpace (needed, available));
}

juce::Result BundleInstaller::unpack (const InstallPlan& plan, const StagingArea& staging) const
{
    const auto folder = staging.getFolder();
    const auto newBundle = staging.getNewBundle().getFileName();
    std::vector<EntryWriter::File> files;

    // Folders and links first; the files are then decoded in one pass.
    for (const auto& item : plan.getItems())
    {
        const auto path = item.path.empty() ? newBundle : newBundle + "/" + item.path;
        const auto isFolder = item.entry->isDirectory;
        auto result = EntryWriter::createFolders (folder, isFolder ? path : parentPath (path));

        if (result.wasOk() && item.entry->isSymbolicLink)
            result = EntryWriter::writeSymbolicLink (*item.entry, folder.getChild (path));
        else if (result.wasOk() && ! isFolder)
            files.push_back ({ item.entry, folder.getChild (path) });

        if (result.failed())
            return result;
    }

    EntryWriter::Counters counters;

    if (runProgress != nullptr)
        counters = { &runProgress->bytesWritten, &runProgress->syncsDone };

    return EntryWriter { plan.getPack(), plan.getPart() }.writeFiles (files, counters);
}

juce::Result BundleInstaller::countSync (juce::Result synced) const
{
    if (synced.wasOk() && runProgress != nullptr)
        ++runProgress->syncsDone;

    return synced;
}

RunProgress::Work BundleInstaller::countWork (const InstallPlan& plan) const
{
    // As install() does it: the parent of each install folder it creates synced, each file
    // written and synced, every folder of the bundle synced (a bundle that is one file has
    // none), then the staging folder and the install folder.
    RunProgress::Work work;
    work.syncs = (std::int64_t) findMissingFolders().size();
    std::set<std::string> folders;

    for (const auto& item : plan.getItems())
    {
        const auto isFolder = item.entry->isDirectory;

        if (! isFolder)
        {
            work.bytes += (std::int64_t) item.entry->size;

            // A link is not synced on its own: its folder's sync puts it on disk.
            if (! item.entry->isSymbolicLink)
                ++work.syncs;

            if (item.path.empty())
                continue;
        }

        for (auto folder = isFolder ? item.path : parentPath (item.path);; folder = parentPath (folder))
        {
            folders.insert (folder);

            if (folder.empty())
                break;
        }
    }

    work.syncs += (std::int64_t) folders.size() + 2;
    return work;
}
