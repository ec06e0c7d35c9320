#pragma once

#include "install/InstallRun.h"

/** The payload built into this program: what its runs install. The engine never reads
    them itself; the front ends hand them to each InstallRun. */
namespace Payload
{
    /** What each format installs from, in format index order: the one pack that holds them all. */
    InstallRun::Archives archives() noexcept;
}
