#pragma once

#include "install/BundleLock.h"
#include "install/FilePath.h"
#include "install/RunProgress.h"

#include <functional>
#include <vector>

class InstallPlan;
class StagingArea;

/** Installs, replaces and removes one bundle of the product in one install folder.

    Installing is all-or-nothing: the payload is unpacked under a staging name inside the
    install folder that no plug-in host picks up, and only a complete bundle replaces the old
    one. On any failure before that swap the staging leftovers are removed and the previous
    bundle stays exactly as it was; a failure after it (the disk not confirming the swap) says
    that the new bundle is in place. Leftovers of an interrupted run are cleaned up by the next
    run in that folder.

    Other copies of the installer may run at the same time: a run holds the bundle's lock
    (BundleLock) from its first change to its last, and waits a little for another copy's run
    on the same bundle to end before it gives up and says so.

    Every failure comes back as a failed juce::Result whose message is a short reason a user
    understands (for example that the folder is not writable or the disk is full). */
class BundleInstaller final
{
public:
    /** @param installFolder  the format's install folder (created when missing); its path is
                              used byte for byte, whether or not it is valid UTF-8
        @param bundleName     e.g. "QM-505.vst3": the top-level entry of its part of the payload */
    BundleInstaller (FilePath installFolder, juce::String bundleName);

    /** The bundle: installFolder's child named bundleName (a folder, or a file for CLAP). */
    FilePath getBundle() const;

    /** Replaces the bundle with its part of a payload pack held in memory (PayloadPack). The
        pack is read in place: it is not copied. A pack with no part for the bundle, or whose
        part holds anything beside the bundle, is refused as damaged, so an install never
        touches another file of the install folder.

        A bundle that already holds what the part would put there, every file's content and
        permission bits and nothing more, is left as it is: when no run holds or left its lock
        or staging folder, nothing at all is written, not even the lock file.
        @param unchanged  when given, set to whether the bundle was found in place so */
    juce::Result install (const void* archiveData, size_t archiveSize, bool* unchanged = nullptr) const;

    /** Removes the bundle (a symbolic link is removed as a link). Removing a bundle that is
        not there succeeds.
        @param removed  when given, set to whether this run took a bundle away, which it
                        decides while holding the lock; also after a later failure */
    juce::Result uninstall (bool* removed = nullptr) const;

    /** Removes what an interrupted run left behind in the install folder, restoring a
        previous bundle that was moved aside when no bundle is in place. What a live run of
        another copy is working on is left alone. */
    void cleanUpInterruptedRun() const;

    /** Counts the bytes this installer writes, the files and folders it syncs, and its waits
        for another copy, into `progress` (which must outlive it); null counts nothing. */
    void reportProgressTo (RunProgress* progress) noexcept    { runProgress = progress; }

    /** What installing the plan's bundle here would count into RunProgress, were it to start
        now and succeed. */
    RunProgress::Work countWork (const InstallPlan& plan) const;

    /** How long a run waits for another copy's run on the same bundle. */
    static constexpr int waitForOtherCopyMs = 3000;

private:
    // Lets a test stop a run at the moment that leaves the most behind should it be killed.
    friend struct BundleInstallerProbe;
    using StagedCallback = std::function<void (const FilePath& stagingFolder)>;

    juce::Result install (const void* archiveData, size_t archiveSize, const StagedCallback& onStaged,
                          bool* unchanged = nullptr) const;

    enum class InPlace { yes, no, undecided };
    InPlace isInPlace (const void* archiveData, size_t archiveSize) const;
    InPlace isInPlaceWithoutLock (const void* archiveData, size_t archiveSize) const;
    juce::Result leaveInPlace (const InstallPlan& plan, bool* unchanged) const;

    BundleLock::Outcome acquireLock (BundleLock&) const;
    juce::Result prepareInstallFolder() const;
    std::vector<FilePath> findMissingFolders() const;
    juce::Result whyNotLocked (BundleLock::Outcome outcome, const BundleLock& lock) const;
    juce::Result checkFreeSpace (const InstallPlan& plan) const;
    juce::Result unpack (const InstallPlan& plan, const StagingArea& staging) const;
    juce::Result countSync (juce::Result synced) const;

    FilePath installFolder;
    juce::String bundleName;
    RunProgress* runProgress = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BundleInstaller)
};
