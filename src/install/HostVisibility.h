#pragma once

#include "install/HostSearchPaths.h"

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
            otherCopy
        };

        Kind kind;
        int format;

        /** The install folder that is not searched, or the other copy of the bundle. */
        juce::File path;
    };

    /** The problems of each format, in format order; for each, the folder first. */
    static std::vector<Problem> check (const HostSearchPaths& searchPaths,
                                       const std::array<juce::File, Formats::count>& installFolders);
};
