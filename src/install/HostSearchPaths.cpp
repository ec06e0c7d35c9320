#include "install/HostSearchPaths.h"

#include "install/PosixFiles.h"

#include <climits>
#include <cstdlib>

namespace
{
    // Enough for folders of vendors' folders in the searched folders; a host's plug-in tree is
    // not deeper than that in practice, and the walk must end on any tree.
    constexpr int maxSearchDepth = 6;
    constexpr int maxEntriesPerFolder = 20000;

    juce::File fromHome (const juce::File& home, const char* name)   { return home.getChildFile (name); }

    /** Walks `folder` for entries named `bundleName`, without following links into folders and
        without entering anything that is itself a bundle of the format. */
    void collectBundles (const juce::File& folder, const juce::String& bundleName, const juce::String& extension,
                         int depthLeft, int& entriesLeft, juce::Array<juce::File>& found)
    {
        for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                        juce::File::FollowSymlinks::no))
        {
            if (--entriesLeft < 0)
                return;

            const auto name = child.getFileName();

            if (name == bundleName)
                found.add (child);
            else if (depthLeft > 0 && ! name.endsWith (extension) && PosixFiles::isRealDirectory (child))
                collectBundles (child, bundleName, extension, depthLeft - 1, entriesLeft, found);
        }
    }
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
    const auto extension = juce::String (Formats::get (format).extension);
    juce::StringArray seen { resolve (except) };
    juce::Array<juce::File> bundles;

    for (const auto& folder : getFolders (format))
    {
        juce::Array<juce::File> candidates;

        if (searchesSubFolders (format))
        {
            auto entriesLeft = maxEntriesPerFolder;
            collectBundles (folder, bundleName, extension, maxSearchDepth, entriesLeft, candidates);
        }
        else
        {
            candidates.add (folder.getChildFile (bundleName));
        }

        // A link that leads nowhere is nothing a host can load.
        for (const auto& candidate : candidates)
            if (candidate.exists() && seen.addIfNotAlreadyThere (resolve (candidate)))
                bundles.add (candidate);
    }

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

    for (auto part : juce::StringArray::fromTokens (list, ":", ""))
    {
        if (part == "~" || part.startsWith ("~/"))
            part = home.getFullPathName() + part.substring (1);

        // Hosts would take a relative entry from wherever they were started: no fixed folder.
        if (juce::File::isAbsolutePath (part))
            folders.addIfNotAlreadyThere (juce::File (part));
    }

    return folders;
}
