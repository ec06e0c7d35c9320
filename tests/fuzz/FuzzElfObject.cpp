// Feeds arbitrary bytes to the reader of a plug-in binary's ELF header and dynamic tables.
#include "FuzzTarget.h"
#include "install/ElfObject.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    ElfObject::read (ElfObject::MemorySource (data, size));
    return 0;
}
