#pragma once

#include "install/FilePath.h"
#include "install/Formats.h"

#include <map>
#include <string>
#include <vector>

/** Where plug-in hosts look for bundles of each format, by the formats' own conventions:
    VST3 in ~/.vst3, /usr/lib/vst3 and /usr/local/lib/vst3; CLAP in ~/.clap, /usr/lib/clap and
    each folder of CLAP_PATH; LV2 in each folder of LV2_PATH, or ~/.lv2, /usr/local/lib/lv2 and
    /usr/lib/lv2 when LV2_PATH is not set. VST3 and CLAP hosts also search sub-folders; LV2
    hosts take only the bundles directly inside each folder.

    Paths are bytes throughout: the home, the variables and what the file system gives back. */
class HostSearchPaths final
{
public:
    /** The environment's variables by name; only CLAP_PATH and LV2_PATH are read, and a name
        that is missing counts as unset (which, for LV2_PATH, differs from set but empty). */
    using Variables = std::map<std::string, std::string>;

    HostSearchPaths (FilePath home, Variables variables);

    /** The folders hosts search for the format, in the order they search them. */
    std::vector<FilePath> getFolders (int format) const;

    /** True when hosts also look inside the folders' sub-folders (VST3, CLAP). */
    static bool searchesSubFolders (int format);

    /** True when hosts would find a bundle placed in `folder`. Symbolic links are resolved on
        both sides, so a folder reached through a link counts as the folder itself. */
    bool isSearched (int format, const FilePath& folder) const;

    /** The variable that adds a folder to the search: "CLAP_PATH", "LV2_PATH", or empty for
        VST3, whose folders are fixed. */
    static juce::String getVariable (int format);

    /** The value (bytes) to give the format's variable so that hosts also search `folder`,
        keeping everything they search now. Empty for VST3. */
    std::string getValueAdding (int format, const FilePath& folder) const;

    /** What a search for other copies found. */
    struct Found
    {
        std::vector<FilePath> bundles;

        /** Where the walk gave up before seeing everything, and why ("after 300 ms",
            "after 50000 entries"); empty when it saw all it would. */
        FilePath stoppedIn;
        juce::String stoppedBecause;
    };

    /** Bundles named `bundleName` that hosts would find in the format's folders, found through
        symbolic links or not, each listed once, `except` left out. The walk through
        sub-folders is bounded in depth, in entries and in time, over all folders together;
        it enters each folder once, however many links or list entries lead there, never
        enters a bundle, and skips what hosts skip: folders of pseudo file systems (proc,
        sysfs and the like) and anything that is neither a folder nor a regular file. */
    Found findBundles (int format, const std::string& bundleName, const FilePath& except) const;

    /** The path with every symbolic link resolved, as far as the path exists. */
    static FilePath resolve (const FilePath& path);

    /** How long one search for other copies may take. */
    static constexpr int searchBudgetMs = 300;

    /** How many entries one search for other copies may read. */
    static constexpr int maxEntries = 50000;

private:
    const std::string* findVariable (const std::string& name) const;
    std::vector<FilePath> splitPathList (const std::string& list) const;

    FilePath home;
    Variables variables;

    JUCE_LEAK_DETECTOR (HostSearchPaths)
};
