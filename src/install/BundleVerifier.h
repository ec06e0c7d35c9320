#pragma once

#include "install/FilePath.h"

#include <optional>
#include <sys/types.h>
#include <vector>

/** Compares an installed bundle with the payload it was installed from: every file of the
    bundle's part must be there with the size and CRC-32 that the payload's table gives, and
    nothing else may be in the bundle. Nothing is stored at install time for this, and nothing
    is written: files are read without following symbolic links or waiting on special files. */
class BundleVerifier final
{
public:
    struct Difference
    {
        enum class Kind
        {
            missing,
            changed,
            extra
        };

        Kind kind;

        /** The file on disk: the archive entry's path under the install folder. */
        FilePath file;

        /** Why a file counts as changed ("different size", "different content", "not a
            folder" …); empty for the other kinds. */
        juce::String reason;
    };

    struct Report
    {
        /** Failed when the archive itself cannot be read; the rest is then empty. */
        juce::Result result = juce::Result::ok();

        /** False when nothing is at the bundle's place. */
        bool installed = false;

        /** The archive's entries that were compared. */
        int numEntries = 0;

        /** Missing and changed files in the archive's order, then extra ones sorted by path. */
        std::vector<Difference> differences;

        /** Where the search for extra files gave up on a tree too large or too deep to walk
            ("100000 entries", "64 nested folders"), or empty when it saw everything. When
            set, the extra files listed are only the first found. */
        juce::String extraSearchStoppedAt;

        bool isIntact() const   { return result.wasOk() && installed && differences.empty(); }
    };

    /** @param installFolder  the format's install folder
        @param bundleName     e.g. "QM-505.vst3": the archive's one top-level entry */
    BundleVerifier (FilePath installFolder, juce::String bundleName);

    FilePath getBundle() const;

    /** Compares the bundle with its part of a payload pack held in memory. */
    Report verify (const void* archiveData, size_t archiveSize) const;

    /** True when installing the archive now would leave the bundle exactly as it is: intact,
        and every file and folder of the archive with the permission bits an install under
        `umask` gives it. */
    bool holdsInstallOf (const void* archiveData, size_t archiveSize, mode_t umask) const;

private:
    Report compare (const void* archiveData, size_t archiveSize, std::optional<mode_t> umask) const;

    FilePath installFolder;
    juce::String bundleName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BundleVerifier)
};
