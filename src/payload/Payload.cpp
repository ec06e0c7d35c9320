#include "payload/Payload.h"

#include "BinaryData.h"

InstallRun::Archives Payload::archives() noexcept
{
    InstallRun::Archives archives;
    archives[Formats::vst3] = { BinaryData::vst3_zip, (size_t) BinaryData::vst3_zipSize };
    archives[Formats::clap] = { BinaryData::clap_zip, (size_t) BinaryData::clap_zipSize };
    archives[Formats::lv2]  = { BinaryData::lv2_zip,  (size_t) BinaryData::lv2_zipSize };
    return archives;
}
