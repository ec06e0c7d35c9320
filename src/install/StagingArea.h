#pragma once

#include "install/FilePath.h"

#include <optional>

/** The hidden folder beside a bundle, ".<bundle name>.staging", in which a new bundle is
    assembled and an old one is taken apart, out of sight of plug-in hosts.

    It holds at most:
    - "bundle": the new bundle while it is unpacked; after an exchange, the old one
    - "old": the old bundle, set aside while the new one is renamed into place
    - "removed": a bundle being uninstalled

    None of these names, nor the folder's own, ends in a format's extension, so hosts that
    search the install folder recursively for bundles find nothing here; and the folder holds
    only these names, never a bundle's inner files, so a host that looks for
    "<folder>/manifest.ttl" in each sub-folder finds none either. Being in the install folder, the
    staging folder is on the same file system as the bundle, so every move into place is a rename.

    Beside it lies the bundle's lock file, ".<bundle name>.lock" (see BundleLock), while a run
    holds the bundle: a plain file, with no format's extension either. */
class StagingArea final
{
public:
    StagingArea (const FilePath& installFolder, const juce::String& bundleName);

    FilePath getFolder() const                  { return folder; }
    FilePath getBundle() const                  { return bundle; }
    FilePath getNewBundle() const               { return folder.getChild ("bundle"); }
    FilePath getSetAsideBundle() const          { return folder.getChild ("old"); }
    FilePath getRemovedBundle() const           { return folder.getChild ("removed"); }
    FilePath getLockFile() const                { return lockFile; }

    /** Creates the staging folder, which must not exist yet. */
    juce::Result create() const;

    enum class Exchange { whereSupported, never };

    /** Puts the complete new bundle in the bundle's place. With an atomic exchange the bundle
        is never missing; where the file system cannot exchange, the old bundle is set aside
        for the moment between two renames, and put back if the second one fails. */
    juce::Result replaceBundle (Exchange exchange = Exchange::whereSupported) const;

    /** Moves the bundle into the staging folder, where it is deleted out of sight. */
    juce::Result takeOutBundle() const;

    /** Puts a set-aside bundle back when no bundle is in place, then deletes the staging
        folder. The folder stays while it holds the only copy of a bundle.
        @returns the first path that could not be removed, or nothing when no staging
                 folder is left */
    std::optional<FilePath> cleanUp() const;

private:
    FilePath bundle, folder, lockFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StagingArea)
};
