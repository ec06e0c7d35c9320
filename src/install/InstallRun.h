#pragma once

#include "install/BundleInstaller.h"
#include "install/Formats.h"
#include "install/RunProgress.h"

#include <vector>

/** One click of INSTALL: installs or removes the product in each asked format, the formats
    side by side on threads of their own, and says for each whether it worked and why not. The
    call returns when every format is done. A format that fails does not stop the others. */
class InstallRun final
{
public:
    enum class Mode
    {
        install,
        uninstall
    };

    /** What became of one format. */
    struct Outcome
    {
        int format;
        juce::Result result;
        bool removedBundle = false;     // an uninstall that found a bundle and took it away
        bool foundInPlace = false;      // an install that found the bundle complete and wrote nothing

        /** Whether the run changed the bundle: an install that succeeded without finding it
            in place, or an uninstall that took it away (even if its last step then failed). */
        bool changedBundle (Mode mode) const    { return mode == Mode::install ? result.wasOk() && ! foundInPlace : removedBundle; }
    };

    /** A payload pack held in memory (PayloadPack); each format installs its own part of it. */
    struct Archive
    {
        const void* data = nullptr;
        size_t size = 0;
    };

    /** What each format installs from, in format index order (the same pack, usually). */
    using Archives = std::array<Archive, Formats::count>;

    /** @param installFolders  each format's install folder, in format index order
        @param archives        what each format installs from, in the same order; the bytes
                               must outlive the run (an uninstall reads none of them) */
    InstallRun (std::array<FilePath, Formats::count> installFolders, Archives archives);

    /** Runs the formats given; one outcome each, in the order given. A failure always carries
        a reason. An install's planned work (countWork), the bytes written, the syncs done and
        the waits for another copy are counted into `progress` when one is given. */
    std::vector<Outcome> perform (const std::vector<int>& formats, Mode mode, RunProgress* progress = nullptr) const;

    /** What installing the formats would do, were it to start now: the size of every file of
        their bundles and the syncs of their files and folders, for each format as often as it
        is given; the totals that RunProgress's counters reach at the end of a run that
        succeeds. */
    RunProgress::Work countWork (const std::vector<int>& formats) const;

    /** Removes what interrupted runs left in every format's install folder. */
    void cleanUpInterruptedRuns() const;

    BundleInstaller makeInstaller (int format) const;

    FilePath getBundle (int format) const;

private:
    Outcome performOne (int format, Mode mode, RunProgress* progress) const;

    std::array<FilePath, Formats::count> installFolders;
    Archives archives;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallRun)
};
