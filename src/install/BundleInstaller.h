#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class StagingArea;

/** Installs, replaces and removes one bundle of the product in one install folder.

    Installing is all-or-nothing: the archive is unpacked under a staging name inside the
    install folder that no plug-in host picks up, and only a complete bundle replaces the old
    one. On any failure the staging leftovers are removed and the previous bundle stays exactly
    as it was. Leftovers of an interrupted run are cleaned up by the next run in that folder.

    Every failure comes back as a failed juce::Result whose message is a short reason a user
    understands (for example that the folder is not writable or the disk is full). */
class BundleInstaller final
{
public:
    /** @param installFolder  the format's install folder (created when missing)
        @param bundleName     e.g. "QM-505.vst3": the archive's one top-level entry */
    BundleInstaller (juce::File installFolder, juce::String bundleName);

    /** The bundle: installFolder's child named bundleName (a folder, or a file for CLAP). */
    juce::File getBundle() const;

    /** Replaces the bundle with the contents of a zip archive held in memory. The archive is
        read in place: it is not copied. An archive that holds anything beside the bundle is
        refused as damaged, so an install never touches another file of the install folder. */
    juce::Result install (const void* archiveData, size_t archiveSize) const;

    /** Removes the bundle (a symbolic link is removed as a link). Removing a bundle that is
        not there succeeds. */
    juce::Result uninstall() const;

    /** Removes what an interrupted run left behind in the install folder, restoring a
        previous bundle that was moved aside when no bundle is in place. */
    void cleanUpInterruptedRun() const;

    /** Called by install() with the staging folder once everything is unpacked, just before
        the new bundle replaces the old one: the moment that leaves the most behind should the
        run be killed. Lets tests look at that state; nothing else sets it. */
    std::function<void (const juce::File& stagingFolder)> onStaged;

private:
    struct Plan;

    juce::Result prepareInstallFolder() const;
    juce::Result checkFreeSpace (const Plan& plan) const;
    juce::Result unpack (const Plan& plan, const StagingArea& staging) const;

    juce::File installFolder;
    juce::String bundleName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BundleInstaller)
};
