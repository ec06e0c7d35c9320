#pragma once

#include <juce_core/juce_core.h>

/** The user's home folder, which holds the default install folders and the settings file:
    HOME when it is set, the account's home from the password database when it is not. A HOME
    that is set but empty or not an absolute path is refused rather than guessed at: taken as
    it is, it would put bundles under "/" or wherever the program was started. */
struct HomeFolder final
{
    /** This process's HOME and account. */
    static HomeFolder ofProcess();

    /** From a value of HOME (nullptr when it is unset) and the account's home. */
    static HomeFolder from (const char* variable, const juce::File& accountHome);

    bool isValid() const noexcept    { return problem.isEmpty(); }

    juce::File folder;

    /** What is wrong, as sentences to show the user; empty when `folder` is the home. */
    juce::String problem;
};
