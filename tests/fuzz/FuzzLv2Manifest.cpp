// Feeds arbitrary bytes to the reader of the binaries an LV2 bundle's Turtle files name, as the
// manifest and as any other file of the bundle, and resolves every IRI it finds.
#include "FuzzTarget.h"
#include "install/Lv2Manifest.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Lv2Manifest::Binaries named;
    Lv2Manifest::parse (reinterpret_cast<const char*> (data), size, true, named);
    Lv2Manifest::parse (reinterpret_cast<const char*> (data), size, false, named);

    const juce::File bundle ("/qm/QM-505.lv2");

    for (const auto* list : { &named.plugins, &named.interfaces })
        for (const auto& iri : *list)
            Lv2Manifest::resolve (bundle, iri);

    return 0;
}
