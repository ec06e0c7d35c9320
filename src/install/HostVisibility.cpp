#include "install/HostVisibility.h"

std::vector<HostVisibility::Problem> HostVisibility::check (const HostSearchPaths& searchPaths,
                                                            const std::array<juce::File, Formats::count>& installFolders)
{
    std::vector<Problem> problems;

    for (const auto& format : Formats::all())
    {
        const auto& folder = installFolders[(size_t) format.index];

        if (! searchPaths.isSearched (format.index, folder))
            problems.push_back ({ Problem::Kind::folderNotSearched, format.index, folder });

        const auto bundleName = format.getBundleName();

        for (const auto& copy : searchPaths.findBundles (format.index, bundleName, folder.getChildFile (bundleName)))
            problems.push_back ({ Problem::Kind::otherCopy, format.index, copy });
    }

    return problems;
}
