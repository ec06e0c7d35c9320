#pragma once

#include "install/FilePath.h"

/** The user's home folder, which holds the default install folders and the settings file:
    HOME when it is set, the account's home from the password database when it is not. A HOME
    that is set but empty or not an absolute path is refused rather than guessed at: taken as
    it is, it would put bundles under "/" or wherever the program was started. Both are bytes,
    kept as they are whether or not they are UTF-8. */
struct HomeFolder final
{
    /** This process's HOME and account. */
    static HomeFolder ofProcess();

    /** From a value of HOME (nullptr when it is unset) and the account's home (empty when it
        has none). */
    static HomeFolder from (const char* variable, const FilePath& accountHome);

    bool isValid() const noexcept    { return problem.isEmpty(); }

    FilePath folder;

    /** What is wrong, as sentences to show the user; empty when `folder` is the home. */
    juce::String problem;
};
