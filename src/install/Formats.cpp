/*
 * Holds the fixed table of formats, and derives each format's default folder and bundle paths from
 * its extension and the product name.
 */
#include "install/Formats.h"

#include "ProductInfo.h"

FilePath Format::getDefaultFolder (const FilePath& home) const
{
    // The extension names a folder directly in home, such as ".vst3".
    return home.getChild (extension);
}

juce::String Format::getBundleName() const
{
    // The product name followed by the extension, which already starts with '.'.
    return juce::String (ProductInfo::productName) + extension;
}

FilePath Format::getBundleIn (const FilePath& installFolder) const
{
    return installFolder.getChild (getBundleName().toStdString());
}

namespace Formats
{
    // Built from constants only, so it is ready before any other static object asks for it.
    static constexpr std::array<Format, count> table {{
        { vst3, "VST3", ".vst3", true,  "/usr/local/lib/vst3" },
        { clap, "CLAP", ".clap", false, "/usr/lib/clap" },
        { lv2,  "LV2",  ".lv2",  false, "/usr/local/lib/lv2" },
    }};

    const std::array<Format, count>& all() noexcept
    {
        return table;
    }

    const Format& get (int index) noexcept
    {
        jassert (index >= 0 && index < count);
        return table[(size_t) index];
    }

    const Format* find (juce::StringRef name) noexcept
    {
        // Names are compared ignoring case, in table order; an unknown name gives null.
        for (const auto& format : table)
            if (juce::String (format.name).equalsIgnoreCase (name))
                return &format;

        return nullptr;
    }
}
