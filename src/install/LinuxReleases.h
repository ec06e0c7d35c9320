#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Which Linux releases in common use have a given C library or C++ runtime, for telling a
    plug-in maker what a binary's needs mean to users: "GLIBC_2.38" is on Debian 13,
    Ubuntu 24.04, Fedora 39 and newer. Known from each release's own packages; a version newer
    than every release listed here is said to be so. */
namespace LinuxReleases
{
    /** The oldest release of each family that provides the version, for a version of kind
        GLIBC or GLIBCXX ("GLIBC_2.38"): "Debian 13, Ubuntu 24.04, Fedora 39, RHEL 10 and newer";
        "no release known here" when none has it, empty for another kind. */
    juce::String describeWhoHas (const std::string& version);

    /** True when a system with the C library `glibc` ("2.28") lacks the version: for GLIBC when
        it is newer, for GLIBCXX when a release listed here has that C library but an older C++
        runtime. A program that needs only that C library starts there; a binary that needs the
        version does not load. */
    bool someLackWhileHaving (const std::string& version, const std::string& glibc);
}
