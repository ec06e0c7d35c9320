#include "install/HostSearchPaths.h"

#include "install/PosixFiles.h"

#include <climits>
#include <cstdlib>
#include <set>
#include <sys/stat.h>

namespace
{
    // Enough for folders of vendors' folders in the searched folders; a host's plug-in tree is
    // not deeper than that in practice, and the walk must end on any tree.
    constexpr int maxSearchDepth = 6;

    // For the whole search, across every searched folder: a variable may list one huge folder
    // many times over, through links or not.
    constexpr int maxEntries = 50000;

    juce::File fromHome (const juce::File& home, const char* name)   { return home.getChildFile (name); }

    /** The walk for bundles: one budget, and each real folder entered once, however many
        links or list entries lead to it. */
    struct BundleSearch
    {
        juce::String bundleName, extension;
        int entriesLeft = maxEntries;
        std::set<std::pair<dev_t, ino_t>> visited;
        juce::Array<juce::File> found;

        bool isFirstVisit (const juce::File& folder)
        {
            struct stat info;
            const FilePath path { folder };
            return ::stat (PosixFiles::path (path), &info) == 0 && visited.emplace (info.st_dev, info.st_ino).second;
        }

        /** Walks `folder` for entries named bundleName, without following links into folders
            and without entering anything that is itself a bundle of the format. */
        void collect (const juce::File& folder, int depthLeft)
        {
            if (! isFirstVisit (folder))
                return;

            for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                            juce::File::FollowSymlinks::no))
            {
                if (--entriesLeft < 0)
                    return;

                const auto name = child.getFileName();

                if (name == bundleName)
                    found.add (child);
                else if (depthLeft > 0 && ! name.endsWith (extension) && PosixFiles::isRealDirectory (child))
                    collect (child, depthLeft - 1);
            }
        }
    };
}

HostSearchPaths::HostSearchPaths (juce::File homeFolder, Variables vars)
    : home (std::move (homeFolder)), variables (std::move (vars))
{
}

juce::Array<juce::File> HostSearchPaths::getFolders (int format) const
{
    switch (format)
    {
        case Formats::vst3:
            return { fromHome (home, ".vst3"), juce::File ("/usr/lib/vst3"), juce::File ("/usr/local/lib/vst3") };

        case Formats::clap:
        {
            juce::Array<juce::File> folders { fromHome (home, ".clap"), juce::File ("/usr/lib/clap") };

            if (const auto* list = findVariable ("CLAP_PATH"))
                folders.addArray (splitPathList (*list));

            return folders;
        }

        case Formats::lv2:
        {
            // Setting LV2_PATH replaces the default folders, it does not add to them.
            if (const auto* list = findVariable ("LV2_PATH"))
                return splitPathList (*list);

            return { fromHome (home, ".lv2"), juce::File ("/usr/local/lib/lv2"), juce::File ("/usr/lib/lv2") };
        }

        default:
            break;
    }

    jassertfalse;
    return {};
}

bool HostSearchPaths::searchesSubFolders (int format)
{
    return format != Formats::lv2;
}

bool HostSearchPaths::isSearched (int format, const juce::File& folder) const
{
    const auto target = resolve (folder);

    for (const auto& searched : getFolders (format))
    {
        const auto path = resolve (searched);

        if (target == path || (searchesSubFolders (format) && target.startsWith (path + "/")))
            return true;
    }

    return false;
}

juce::String HostSearchPaths::getVariable (int format)
{
    switch (format)
    {
        case Formats::clap: return "CLAP_PATH";
        case Formats::lv2:  return "LV2_PATH";
        default:            return {};
    }
}

juce::String HostSearchPaths::getValueAdding (int format, const juce::File& folder) const
{
    const auto variable = getVariable (format);

    if (variable.isEmpty())
        return {};

    juce::StringArray parts;

    if (const auto* current = findVariable (variable))
        parts.add (*current);
    else if (format == Formats::lv2)
        for (const auto& f : getFolders (format))   // the defaults, which setting it would drop
            parts.add (f.getFullPathName());

    parts.add (folder.getFullPathName());
    parts.removeEmptyStrings();
    return parts.joinIntoString (":");
}

juce::Array<juce::File> HostSearchPaths::findBundles (int format, const juce::String& bundleName,
                                                      const juce::File& except) const
{
    std::set<juce::String> seen { resolve (except) };
    juce::Array<juce::File> bundles;
    BundleSearch search { bundleName, Formats::get (format).extension, maxEntries, {}, {} };

    for (const auto& folder : getFolders (format))
    {
        if (searchesSubFolders (format))
            search.collect (folder, maxSearchDepth);
        else
            search.found.add (folder.getChildFile (bundleName));
    }

    // A link that leads nowhere is nothing a host can load.
    for (const auto& candidate : search.found)
        if (candidate.exists() && seen.insert (resolve (candidate)).second)
            bundles.add (candidate);

    return bundles;
}

juce::String HostSearchPaths::resolve (const juce::File& file)
{
    // realpath needs an existing path: resolve the longest part that exists and keep the rest.
    juce::String rest;

    for (auto part = file;; part = part.getParentDirectory())
    {
        char buffer[PATH_MAX];
        const FilePath partPath { part };

        if (::realpath (PosixFiles::path (partPath), buffer) != nullptr)
            return juce::File (juce::String::fromUTF8 (buffer)).getChildFile (rest).getFullPathName();

        if (part == part.getParentDirectory())
            return file.getFullPathName();

        rest = rest.isEmpty() ? part.getFileName() : part.getFileName() + "/" + rest;
    }
}

//==============================================================================
const juce::String* HostSearchPaths::findVariable (const juce::String& name) const
{
    const auto it = variables.find (name);
    return it != variables.end() ? &it->second : nullptr;
}

juce::Array<juce::File> HostSearchPaths::splitPathList (const juce::String& list) const
{
    juce::Array<juce::File> folders;
    std::set<juce::String> listed;

    for (auto part : juce::StringArray::fromTokens (list, ":", ""))
    {
        if (part == "~" || part.startsWith ("~/"))
            part = home.getFullPathName() + part.substring (1);

        // Hosts would take a relative entry from wherever they were started: no fixed folder.
        if (juce::File::isAbsolutePath (part) && listed.insert (juce::File (part).getFullPathName()).second)
            folders.add (juce::File (part));
    }

    return folders;
}
