// Feeds arbitrary bytes to the reader of Flatpak's metadata and override files, then asks of
// what it accepted everything the sandboxed hosts' check asks: each group, key, value and list.
#include "FuzzTarget.h"
#include "install/FlatpakMetadata.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto metadata = FlatpakMetadata::parse (data, size);

    for (const auto& group : metadata.getGroupNames())
    {
        for (const auto& key : metadata.getKeys (group))
        {
            metadata.getValue (group, key);
            metadata.getList (group, key);
        }
    }

    return 0;
}
