#pragma once

#include "install/Formats.h"

#include <map>

/** Where plug-in hosts look for bundles of each format, by the formats' own conventions:
    VST3 in ~/.vst3, /usr/lib/vst3 and /usr/local/lib/vst3; CLAP in ~/.clap, /usr/lib/clap and
    each folder of CLAP_PATH; LV2 in each folder of LV2_PATH, or ~/.lv2, /usr/local/lib/lv2 and
    /usr/lib/lv2 when LV2_PATH is not set. VST3 and CLAP hosts also search sub-folders; LV2
    hosts take only the bundles directly inside each folder. */
class HostSearchPaths final
{
public:
    /** The environment's variables by name; only CLAP_PATH and LV2_PATH are read, and a name
        that is missing counts as unset (which, for LV2_PATH, differs from set but empty). */
    using Variables = std::map<juce::String, juce::String>;

    HostSearchPaths (juce::File home, Variables variables);

    /** The folders hosts search for the format, in the order they search them. */
    juce::Array<juce::File> getFolders (int format) const;

    /** True when hosts also look inside the folders' sub-folders (VST3, CLAP). */
    static bool searchesSubFolders (int format);

    /** True when hosts would find a bundle placed in `folder`. Symbolic links are resolved on
        both sides, so a folder reached through a link counts as the folder itself. */
    bool isSearched (int format, const juce::File& folder) const;

    /** The variable that adds a folder to the search: "CLAP_PATH", "LV2_PATH", or empty for
        VST3, whose folders are fixed. */
    static juce::String getVariable (int format);

    /** The value to give the format's variable so that hosts also search `folder`, keeping
        everything they search now. Empty for VST3. */
    juce::String getValueAdding (int format, const juce::File& folder) const;

    /** Bundles named `bundleName` that hosts would find in the format's folders, found through
        symbolic links or not, each listed once, `except` left out. The walk through
        sub-folders is bounded in depth and, over all folders together, in size; it enters
        each folder once, however many links or list entries lead there, and never enters
        a bundle. */
    juce::Array<juce::File> findBundles (int format, const juce::String& bundleName, const juce::File& except) const;

    /** The path with every symbolic link resolved, as far as the path exists. */
    static juce::String resolve (const juce::File& file);

private:
    const juce::String* findVariable (const juce::String& name) const;
    juce::Array<juce::File> splitPathList (const juce::String& list) const;

    juce::File home;
    Variables variables;

    JUCE_LEAK_DETECTOR (HostSearchPaths)
};
