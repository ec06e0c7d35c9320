#pragma once

#include "install/ZipReader.h"

#include <string>
#include <vector>

/** What installing an archive would write: its entries as paths inside the bundle.

    Valid only when the archive is one the reader can unpack and holds the bundle and nothing
    else, every entry under a plain relative path (no "", "." or ".." parts), so that an
    install touches no other file of the install folder. */
class InstallPlan final
{
public:
    struct Item
    {
        const ZipReader::Entry* entry;
        std::string path;   // inside the bundle, parts joined by '/'; "" for the bundle itself
    };

    /** Reads the archive in place; the bytes must outlive the plan. */
    InstallPlan (const void* archiveData, size_t archiveSize, const juce::String& bundleName);

    bool isValid() const noexcept                      { return valid; }

    const ZipReader& getArchive() const noexcept       { return archive; }

    const std::vector<Item>& getItems() const noexcept { return items; }

private:
    bool readEntries (const juce::String& bundleName);

    ZipReader archive;
    std::vector<Item> items;
    bool valid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallPlan)
};
