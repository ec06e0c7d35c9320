#pragma once

#include "install/HostSearchPaths.h"

#include <array>
#include <vector>

/** What may stop a plug-in host from loading the bundles this installer puts in place: an
    install folder that hosts do not search, and another copy of the product's bundle in a
    folder they do search, which a host may load instead. Reads only. */
class HostVisibility final
{
public:
    struct Problem
    {
        enum class Kind
        {
            folderNotSearched,
            otherCopy,
            searchStopped       // the search for other copies gave up before seeing everything
        };

        Kind kind;
        int format;

        /** The install folder that is not searched, the other copy of the bundle, or the
            folder the search stopped in. */
        FilePath path;

        /** Why the search stopped ("after 300 ms"); empty for the other kinds. */
        juce::String reason;
    };

    /** What a searchStopped problem means, in words, with its path shown as `shownPath`. */
    static juce::String describeStop (const Problem& problem, const juce::String& shownPath);

    /** The problems of one format: the folder first. */
    static std::vector<Problem> check (const HostSearchPaths& searchPaths, int format, const FilePath& installFolder);

    /** The problems of each format, in format order. */
    static std::vector<Problem> check (const HostSearchPaths& searchPaths,
                                       const std::array<FilePath, Formats::count>& installFolders);
};
