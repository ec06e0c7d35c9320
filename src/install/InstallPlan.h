#pragma once

#include "install/PayloadPack.h"

#include <string>
#include <vector>

/** What installing a bundle from the payload would write: its part's entries as paths inside
    the bundle.

    Valid only when the pack is one the reader can unpack, has a part for the bundle, and that
    part holds the bundle and nothing else, every entry under a plain relative path (no "", "."
    or ".." parts), so that an install touches no other file of the install folder. */
class InstallPlan final
{
public:
    struct Item
    {
        const PayloadPack::Entry* entry;
        std::string path;   // inside the bundle, parts joined by '/'; "" for the bundle itself
    };

    /** Reads the pack in place; the bytes must outlive the plan. */
    InstallPlan (const void* packData, size_t packSize, const juce::String& bundleName);

    bool isValid() const noexcept                      { return valid; }

    const PayloadPack& getPack() const noexcept        { return pack; }

    /** The bundle's part; only when valid. */
    const PayloadPack::Part& getPart() const noexcept  { return *part; }

    const std::vector<Item>& getItems() const noexcept { return items; }

private:
    bool readEntries (const juce::String& bundleName);

    PayloadPack pack;
    const PayloadPack::Part* part = nullptr;
    std::vector<Item> items;
    bool valid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallPlan)
};
