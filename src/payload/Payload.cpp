#include "payload/Payload.h"

#include "BinaryData.h"

InstallRun::Archives Payload::archives() noexcept
{
    // One pack holds every format's bundle; each format's installer finds its own in it.
    const InstallRun::Archive pack { BinaryData::payload_pack, (size_t) BinaryData::payload_packSize };
    InstallRun::Archives archives;
    archives.fill (pack);
    return archives;
}
