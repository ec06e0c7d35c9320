// Feeds arbitrary bytes to the settings file reader. Whatever it accepts must survive what the
// program does with a settings file next: reading a key and writing the element back out.
#include "FuzzTarget.h"
#include "settings/SettingsReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (auto root = SettingsReader::parse (data, size))
    {
        root->getStringAttribute ("VST3_Path");
        root->setAttribute ("CLAP_Path", "/fuzz");

        juce::MemoryOutputStream text;
        root->writeTo (text, {});
    }

    return 0;
}
