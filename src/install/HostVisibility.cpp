/*
 * Checks whether hosts would find the installer's bundles: for one format, whether the install
 * folder is searched and which other copies of the bundle hosts could load instead; for all
 * formats, those checks joined in Formats::all() order. A walk that stopped early is reported
 * last, after the copies it did find.
 */
#include "install/HostVisibility.h"

std::vector<HostVisibility::Problem> HostVisibility::check (const HostSearchPaths& searchPaths, int format,
                                                            const FilePath& folder)
{
    std::vector<Problem> problems;

    if (! searchPaths.isSearched (format, folder))
        problems.push_back ({ Problem::Kind::folderNotSearched, format, folder, {} });

    const auto& formatInfo = Formats::get (format);
    // The bundle this install writes is passed as the exception, so it is never reported as
    // another copy of itself.
    const auto found = searchPaths.findBundles (format, formatInfo.getBundleName().toStdString(), formatInfo.getBundleIn (folder));

    for (const auto& copy : found.bundles)
        problems.push_back ({ Problem::Kind::otherCopy, format, copy, {} });

    if (found.stoppedBecause.isNotEmpty())
        problems.push_back ({ Problem::Kind::searchStopped, format, found.stoppedIn, found.stoppedBecause });

    return problems;
}

std::vector<HostVisibility::Problem> HostVisibility::check (const HostSearchPaths& searchPaths,
                                                            const std::array<FilePath, Formats::count>& installFolders)
{
    std::vector<Problem> problems;

    for (const auto& format : Formats::all())
        for (auto& problem : check (searchPaths, format.index, installFolders[(size_t) format.index]))
            problems.push_back (std::move (problem));

    return problems;
}

juce::String HostVisibility::describeStop (const Problem& problem, const juce::String& shownPath)
{
    // The reason, such as "after 300 ms", follows the path directly.
    return juce::String (Formats::get (problem.format).name) + " search for other copies stopped in " + shownPath + " "
             + problem.reason + "; copies beyond it were not looked for";
}
