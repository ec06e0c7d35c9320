// Feeds arbitrary bytes to the reader of the dynamic loader's library cache.
#include "FuzzTarget.h"
#include "install/LibraryCache.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size <= LibraryCache::maxBytes)
        LibraryCache::parse (data, size).find ("libc.so.6");

    return 0;
}
