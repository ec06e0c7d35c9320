#include "install/Formats.h"

#include "BinaryData.h"
#include "ProductInfo.h"

juce::File Format::getDefaultFolder (const juce::File& home) const
{
    return home.getChildFile (extension);
}

juce::String Format::getBundleName() const
{
    return juce::String (ProductInfo::productName) + extension;
}

namespace Formats
{
    const std::array<Format, count>& all() noexcept
    {
        // Built on first use: the archive sizes are constants of another file, so a table at
        // namespace scope could be read by another static object before it is filled in.
        static const std::array<Format, count> table {{
            { vst3, "VST3", ".vst3", &BinaryData::vst3_zip, BinaryData::vst3_zipSize, true },
            { clap, "CLAP", ".clap", &BinaryData::clap_zip, BinaryData::clap_zipSize, false },
            { lv2,  "LV2",  ".lv2",  &BinaryData::lv2_zip,  BinaryData::lv2_zipSize,  false },
        }};

        return table;
    }

    const Format& get (int index) noexcept
    {
        jassert (index >= 0 && index < count);
        return all()[(size_t) index];
    }

    const Format* find (juce::StringRef name) noexcept
    {
        for (const auto& format : all())
            if (juce::String (format.name).equalsIgnoreCase (name))
                return &format;

        return nullptr;
    }
}
