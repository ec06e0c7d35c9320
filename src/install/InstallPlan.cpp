#include "install/InstallPlan.h"

namespace
{
    /** The parts of an entry's path, or none when the path is absolute or has empty, "." or
        ".." parts: only plain relative paths are sure to stay inside the target folder. */
    juce::StringArray splitPlainPath (juce::String name)
    {
        if (name.endsWithChar ('/'))
            name = name.dropLastCharacters (1);

        const auto parts = juce::StringArray::fromTokens (name, "/", "");

        for (const auto& part : parts)
            if (part.isEmpty() || part == "." || part == "..")
                return {};

        return parts;
    }
}

InstallPlan::InstallPlan (const void* packData, size_t packSize, const juce::String& bundleName)
    : pack (packData, packSize)
{
    part = pack.isValid() ? pack.findPart (bundleName) : nullptr;
    valid = part != nullptr && readEntries (bundleName);

    if (! valid)
        items.clear();
}

bool InstallPlan::readEntries (const juce::String& bundleName)
{
    auto bundleIsFile = false;

    // The reader has checked every name is plain UTF-8 text, so splitting it is safe.
    for (const auto& entry : part->entries)
    {
        const auto parts = splitPlainPath (entry.name);

        if (parts.isEmpty() || parts[0] != bundleName)
            return false;

        bundleIsFile = bundleIsFile || (parts.size() == 1 && ! entry.isDirectory);
        items.push_back ({ &entry, parts.joinIntoString ("/", 1).toStdString() });
    }

    // A bundle that is a file is one entry; more would make it a folder too.
    return ! items.empty() && (! bundleIsFile || items.size() == 1);
}
