/*
 * Picks the home folder from HOME, or from the password database entry for the real user ID when
 * HOME is unset. When neither gives an absolute path, it records a message to show the user
 * instead.
 */
#include "install/HomeFolder.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace
{
    FilePath findAccountHome()
    {
        const auto size = sysconf (_SC_GETPW_R_SIZE_MAX);
        // sysconf returns -1 when there is no fixed limit, and a 16384-byte buffer is used then.
        std::vector<char> buffer ((size_t) (size > 0 ? size : 16384));
        passwd entry {};
        passwd* found = nullptr;

        // A failed lookup, a missing entry or a relative home all count as no account home.
        if (getpwuid_r (getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr
             || found->pw_dir == nullptr || found->pw_dir[0] != '/')
            return {};

        return FilePath (found->pw_dir);
    }
}

HomeFolder HomeFolder::ofProcess()
{
    return from (std::getenv ("HOME"), findAccountHome());
}

HomeFolder HomeFolder::from (const char* variable, const FilePath& accountHome)
{
    HomeFolder home;

    // Only an unset HOME falls back to the account's home; a HOME that is set but bad does not.
    if (variable == nullptr)
    {
        home.folder = accountHome;

        if (accountHome.isEmpty())
            home.problem = "HOME is not set and this account has no home folder in the password database. "
                           "Set HOME to your home folder.";

        return home;
    }

    const FilePath value { variable };

    if (value.isAbsolute())
    {
        home.folder = value;
        return home;
    }

    // For HOME "x" and account home "/home/u", this reads "HOME is 'x', which is not an absolute
    // path, …, or unset it to use this account's (/home/u).".
    home.problem = (value.isEmpty() ? juce::String ("HOME is set but empty")
                                    : "HOME is '" + value.toDisplayString() + "', which is not an absolute path")
                   + ", so there is no home folder to install into. Set HOME to your home folder"
                   + (! accountHome.isEmpty() ? ", or unset it to use this account's (" + accountHome.toDisplayString() + ")."
                                              : ".");
    return home;
}
