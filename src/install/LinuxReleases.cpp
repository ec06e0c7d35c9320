/*
 * Tells from a fixed table which common Linux releases ship a given C library or C++ runtime
 * symbol version. The table records each release's newest version of both. Each family's row is
 * walked oldest first. A release provides a version when BinaryCheck::isOlderVersion does not find
 * the release's newest of that kind older than the one asked for.
 */
#include "install/LinuxReleases.h"

#include "install/BinaryCheck.h"

namespace
{
    struct Release
    {
        const char* name;
        const char* glibc;     // the C library's newest version
        const char* glibcxx;   // the system C++ runtime's newest version
    };

    // One family per row, oldest release in support first: Ubuntu's long-term releases only,
    // RHEL standing for its rebuilds too.
    const std::vector<std::vector<Release>> families {
        { { "Debian 10", "2.28", "3.4.25" }, { "Debian 11", "2.31", "3.4.28" }, { "Debian 12", "2.36", "3.4.30" },
          { "Debian 13", "2.41", "3.4.33" } },
        { { "Ubuntu 18.04", "2.27", "3.4.25" }, { "Ubuntu 20.04", "2.31", "3.4.28" }, { "Ubuntu 22.04", "2.35", "3.4.30" },
          { "Ubuntu 24.04", "2.39", "3.4.33" } },
        { { "Fedora 29", "2.28", "3.4.25" }, { "Fedora 30", "2.29", "3.4.26" }, { "Fedora 31", "2.30", "3.4.27" },
          { "Fedora 32", "2.31", "3.4.28" }, { "Fedora 33", "2.32", "3.4.28" }, { "Fedora 34", "2.33", "3.4.29" },
          { "Fedora 35", "2.34", "3.4.29" }, { "Fedora 36", "2.35", "3.4.30" }, { "Fedora 37", "2.36", "3.4.30" },
          { "Fedora 38", "2.37", "3.4.31" }, { "Fedora 39", "2.38", "3.4.32" }, { "Fedora 40", "2.39", "3.4.33" },
          { "Fedora 41", "2.40", "3.4.33" }, { "Fedora 42", "2.41", "3.4.34" }, { "Fedora 43", "2.42", "3.4.34" } },
        { { "RHEL 8", "2.28", "3.4.25" }, { "RHEL 9", "2.34", "3.4.29" }, { "RHEL 10", "2.39", "3.4.33" } },
    };
}

namespace
{
    bool provides (const Release& release, const std::string& kind, const std::string& version)
    {
        // The table holds bare numbers, so the kind is put back in front before comparing.
        // Example: for GLIBC_2.38, Debian 12's GLIBC_2.36 is older, so Debian 12 does not provide
        // it; Debian 13's 2.41 does.
        return ! BinaryCheck::isOlderVersion (kind + "_" + (kind == "GLIBC" ? release.glibc : release.glibcxx), version);
    }
}

juce::String LinuxReleases::describeWhoHas (const std::string& version)
{
    const auto kind = BinaryCheck::getVersionKind (version);

    // Only these two kinds have columns in the table; for any other kind the caller gets empty
    // text.
    if (kind != "GLIBC" && kind != "GLIBCXX")
        return {};

    juce::StringArray names;

    for (const auto& family : families)
    {
        for (const auto& release : family)
        {
            if (provides (release, kind, version))
            {
                names.add (release.name);
                // The first providing release in a row stands for its whole family, since later
                // rows are taken to have it too. Example: GLIBC_2.38 gives Debian 13, Ubuntu
                // 24.04, Fedora 39 and RHEL 10.
                break;
            }
        }
    }

    // When no release in any family provides the version, the caller gets the fixed phrase, never
    // an empty text.
    return names.isEmpty() ? juce::String ("no release known here") : names.joinIntoString (", ") + " and newer";
}

bool LinuxReleases::someLackWhileHaving (const std::string& version, const std::string& glibc)
{
    const auto kind = BinaryCheck::getVersionKind (version);

    // A newer C library than the program's is lacking on the oldest systems it starts on,
    // listed here or not.
    if (kind == "GLIBC")
        return BinaryCheck::isOlderVersion ("GLIBC_" + glibc, version);

    // Example: with glibc "2.28" and GLIBCXX_3.4.30, Debian 10 has that C library but only 3.4.25,
    // so the answer is true.
    for (const auto& family : families)
        for (const auto& release : family)
            if (provides (release, "GLIBC", "GLIBC_" + glibc) && ! provides (release, kind, version))
                return true;

    return false;
}
