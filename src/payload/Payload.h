#pragma once

#include "install/InstallRun.h"

/** The payload archives built into this program: what its runs install. The engine never reads
    them itself; the front ends hand them to each InstallRun. */
namespace Payload
{
    /** Every format's archive, in format index order. */
    InstallRun::Archives archives() noexcept;
}
