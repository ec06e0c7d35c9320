#include "install/HomeFolder.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace
{
    juce::File findAccountHome()
    {
        const auto size = sysconf (_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer ((size_t) (size > 0 ? size : 16384));
        passwd entry {};
        passwd* found = nullptr;

        if (getpwuid_r (getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr
             || found->pw_dir == nullptr || ! juce::File::isAbsolutePath (juce::String::fromUTF8 (found->pw_dir)))
            return {};

        return juce::File (juce::String::fromUTF8 (found->pw_dir));
    }
}

HomeFolder HomeFolder::ofProcess()
{
    return from (std::getenv ("HOME"), findAccountHome());
}

HomeFolder HomeFolder::from (const char* variable, const juce::File& accountHome)
{
    HomeFolder home;

    if (variable == nullptr)
    {
        home.folder = accountHome;

        if (accountHome == juce::File())
            home.problem = "HOME is not set and this account has no home folder in the password database. "
                           "Set HOME to your home folder.";

        return home;
    }

    const auto value = juce::String::fromUTF8 (variable);

    if (value.startsWithChar ('/'))
    {
        home.folder = juce::File (value);
        return home;
    }

    home.problem = (value.isEmpty() ? juce::String ("HOME is set but empty")
                                    : "HOME is '" + value + "', which is not an absolute path")
                   + ", so there is no home folder to install into. Set HOME to your home folder"
                   + (accountHome != juce::File() ? ", or unset it to use this account's (" + accountHome.getFullPathName() + ")."
                                                   : ".");
    return home;
}
