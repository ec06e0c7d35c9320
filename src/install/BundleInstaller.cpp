#include "install/BundleInstaller.h"

#include "install/DiskSync.h"
#include "install/EntryWriter.h"
#include "install/FailureReasons.h"
#include "install/PosixFiles.h"
#include "install/StagingArea.h"
#include "install/ZipReader.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace
{
    constexpr mode_t folderMode = 0777; // narrowed by the umask, as for any new folder

    // What a file system typically takes at least for each file and folder, to reckon with.
    constexpr juce::int64 blockSize = 4096;

    juce::Result fail (const juce::String& reason)
    {
        return juce::Result::fail (reason);
    }

    /** The parts of an entry's path, or none when the path is absolute or has empty, "." or
        ".." parts: only plain relative paths are sure to stay inside the target folder. */
    juce::StringArray splitPlainPath (juce::String name)
    {
        if (name.endsWithChar ('/'))
            name = name.dropLastCharacters (1);

        const auto parts = juce::StringArray::fromTokens (name, "/", "");

        for (const auto& part : parts)
            if (part.isEmpty() || part == "." || part == "..")
                return {};

        return parts;
    }

    juce::String parentPath (const juce::String& path)
    {
        return path.containsChar ('/') ? path.upToLastOccurrenceOf ("/", false, false) : juce::String();
    }

    juce::int64 roundUpToBlock (juce::int64 numBytes)
    {
        return (numBytes + blockSize - 1) / blockSize * blockSize;
    }
}

//==============================================================================
/** The archive's entries as paths inside the bundle; valid only when the archive holds the
    bundle and nothing else, so that an install touches no other file of the install folder. */
struct BundleInstaller::Plan
{
    struct Item
    {
        const ZipReader::Entry* entry;
        juce::String path;  // inside the bundle; "" for the bundle itself
    };

    Plan (const void* archiveData, size_t archiveSize, const juce::String& bundleName)
        : archive (archiveData, archiveSize)
    {
        isValid = archive.isValid() && readEntries (bundleName);
    }

    bool readEntries (const juce::String& bundleName)
    {
        auto bundleIsFile = false;

        for (const auto& entry : archive.getEntries())
        {
            const auto parts = splitPlainPath (entry.name);

            if (parts.isEmpty() || parts[0] != bundleName)
                return false;

            bundleIsFile = bundleIsFile || (parts.size() == 1 && ! entry.isDirectory);
            items.push_back ({ &entry, parts.joinIntoString ("/", 1) });
        }

        // A bundle that is a file is one entry; more would make it a folder too.
        return ! items.empty() && (! bundleIsFile || items.size() == 1);
    }

    ZipReader archive;
    std::vector<Item> items;
    bool isValid = false;
};

//==============================================================================
BundleInstaller::BundleInstaller (juce::File folder, juce::String name)
    : installFolder (std::move (folder)), bundleName (std::move (name))
{
}

juce::File BundleInstaller::getBundle() const
{
    return installFolder.getChildFile (bundleName);
}

juce::Result BundleInstaller::install (const void* archiveData, size_t archiveSize) const
{
    cleanUpInterruptedRun();

    const Plan plan { archiveData, archiveSize, bundleName };

    if (! plan.isValid)
        return fail (FailureReasons::damagedArchive());

    if (auto prepared = prepareInstallFolder(); prepared.failed())
        return prepared;

    if (auto fits = checkFreeSpace (plan); fits.failed())
        return fits;

    const StagingArea staging { installFolder, bundleName };
    auto result = staging.create();

    if (result.wasOk())
        result = unpack (plan, staging);

    // The files are on disk already; their names must be too before the swap, or a power cut
    // could leave a bundle in place whose folders are empty.
    if (result.wasOk())
        result = DiskSync::syncFolderTree (staging.getNewBundle());

    if (result.wasOk())
        result = DiskSync::syncFolder (staging.getFolder());

    if (result.wasOk())
    {
        if (onStaged != nullptr)
            onStaged (staging.getFolder());

        result = staging.replaceBundle();

        // The swap itself: once this returns, the new bundle is the one found after a power cut.
        if (result.wasOk())
            result = DiskSync::syncFolder (installFolder);
    }

    // Removes the old bundle after a replacement, or the unpacked files after a failure;
    // should that fail, the next run tries again.
    staging.cleanUp();
    return result;
}

juce::Result BundleInstaller::uninstall() const
{
    cleanUpInterruptedRun();

    if (! PosixFiles::exists (getBundle()))
        return juce::Result::ok();

    // Out of the hosts' sight first, so that no half-deleted bundle is ever found.
    const StagingArea staging { installFolder, bundleName };
    auto result = staging.create();

    if (result.wasOk())
        result = staging.takeOutBundle();

    const auto deleted = staging.cleanUp();

    if (result.wasOk() && ! deleted)
        return fail (FailureReasons::bundleNotFullyDeleted());

    // A removal that is reported must stay done after a power cut.
    if (result.wasOk())
        result = DiskSync::syncFolder (installFolder);

    return result;
}

void BundleInstaller::cleanUpInterruptedRun() const
{
    StagingArea { installFolder, bundleName }.cleanUp();
}

//==============================================================================
juce::Result BundleInstaller::prepareInstallFolder() const
{
    if (PosixFiles::exists (installFolder))
    {
        if (installFolder.isDirectory())
            return juce::Result::ok();

        // A link to a folder that is gone, on a disk not mounted for instance, is no file; and
        // making its target could write where the disk belongs.
        return fail (installFolder.exists() ? FailureReasons::installFolderIsFile()
                                            : FailureReasons::installFolderLinkIsBroken());
    }

    juce::Array<juce::File> missing;

    for (auto folder = installFolder; ! PosixFiles::exists (folder) && folder != folder.getParentDirectory();
         folder = folder.getParentDirectory())
        missing.add (folder);

    for (int i = missing.size(); --i >= 0;)
    {
        if (::mkdir (PosixFiles::path (missing[i]), folderMode) != 0 && errno != EEXIST)
            return fail (FailureReasons::cannotCreateFolder (errno));

        // A new folder's name is in its parent: synced, the bundle cannot lose its way there.
        if (auto synced = DiskSync::syncFolder (missing[i].getParentDirectory()); synced.failed())
            return synced;
    }

    return juce::Result::ok();
}

juce::Result BundleInstaller::checkFreeSpace (const Plan& plan) const
{
    struct statvfs volume;

    // Without an answer the writes themselves find out.
    if (::statvfs (PosixFiles::path (installFolder), &volume) != 0)
        return juce::Result::ok();

    juce::int64 needed = 0;

    for (const auto& entry : plan.archive.getEntries())
        needed += blockSize + roundUpToBlock (entry.uncompressedSize);

    const auto available = (juce::int64) volume.f_bavail * (juce::int64) volume.f_frsize;

    return needed <= available ? juce::Result::ok()
                               : fail (FailureReasons::notEnoughSpace (needed, available));
}

juce::Result BundleInstaller::unpack (const Plan& plan, const StagingArea& staging) const
{
    const EntryWriter writer { plan.archive };
    const auto folder = staging.getFolder();
    const auto newBundle = staging.getNewBundle().getFileName();

    for (const auto& item : plan.items)
    {
        const auto path = item.path.isEmpty() ? newBundle : newBundle + "/" + item.path;
        const auto isFolder = item.entry->isDirectory;
        auto result = EntryWriter::createFolders (folder, isFolder ? path : parentPath (path));

        if (result.wasOk() && ! isFolder)
            result = writer.write (*item.entry, folder.getChildFile (path));

        if (result.failed())
            return result;
    }

    return juce::Result::ok();
}
