#pragma once

#include "install/FilePath.h"

#include <array>

/** One plug-in format the installer handles, with everything the screen, the settings, the
    command line, the tests and the benchmarks need to know of it. The archive a format installs
    from is not here: whoever starts a run hands it over (InstallRun). */
struct Format final
{
    /** The order of every per-format table: 0 VST3, 1 CLAP, 2 LV2. */
    int index;

    /** As shown to the user: "VST3". */
    const char* name;

    /** The bundle's suffix, also the name of the default install folder in the home folder. */
    const char* extension;

    /** True for the one format whose bundle says which version it is (VST3's moduleinfo.json). */
    bool bundleNamesVersion;

    /** Where it is installed for every account: a folder that hosts search system-wide. CLAP
        hosts do not search /usr/local, so CLAP's is its standard /usr/lib/clap. */
    const char* systemFolder;

    /** home/".vst3" and so on: where the format is installed unless the settings say otherwise. */
    FilePath getDefaultFolder (const FilePath& home) const;

    /** The product's bundle of this format: "QM-505.vst3". */
    juce::String getBundleName() const;

    /** The bundle in an install folder: the one place a folder and the bundle's name are joined. */
    FilePath getBundleIn (const FilePath& installFolder) const;
};

/** The formats this installer carries, in index order. */
namespace Formats
{
    constexpr int count = 3;

    enum Index : int
    {
        vst3 = 0,
        clap = 1,
        lv2 = 2
    };

    const std::array<Format, count>& all() noexcept;

    const Format& get (int index) noexcept;

    /** The format of that name in any case ("vst3", "CLAP"), or null. */
    const Format* find (juce::StringRef name) noexcept;
}
