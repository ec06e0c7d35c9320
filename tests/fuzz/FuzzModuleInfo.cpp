// Feeds arbitrary bytes to the reader of a VST3 bundle's moduleinfo.json.
#include "FuzzTarget.h"
#include "install/InstallStatus.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size <= InstallStatus::maxModuleInfoBytes)
        InstallStatus::parseModuleVersion (data, size);

    return 0;
}
