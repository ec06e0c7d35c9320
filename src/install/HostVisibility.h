#pragma once

#include "install/HostSearchPaths.h"

#include <array>
#include <vector>

/** What may stop a plug-in host from loading the bundles this installer puts in place: an
    install folder that hosts do not search, and another copy of the product's bundle in a
    folder they do search, which a host may load instead. Reads only. */
class HostVisibility final
{
public:
    struct Problem
    {
        enum class Kind
        {
            folderNotSearched,
            otherCopy,
            searchStopped,      // the search for other copies gave up before seeing everything

            // A sandboxed host (SandboxVisibility), named by `app`:
            sandboxCannotSee,       // its sandbox is not granted the folder
            sandboxDoesNotSearch,   // it sees the folder, but its path variable leaves it out
            sandboxOutOfReach,      // no grant shows the folder: the sandbox has its own /usr
            sandboxCannotLoad,      // its runtime lacks a library or version the binary `path` needs
            sandboxNotChecked       // its runtime is not installed here: loading was not checked
        };

        Kind kind;
        int format;

        /** The install folder that is not searched, the other copy of the bundle, or the
            folder the search stopped in. */
        FilePath path;

        /** Why the search stopped ("after 300 ms"); for sandboxDoesNotSearch the variable's
            value in the sandbox; for sandboxCannotLoad what the binary needs, in words; for
            sandboxNotChecked the runtime; empty for the other kinds. */
        juce::String reason;

        /** For the sandbox kinds: the host's app ID, and the command that fixes it (none for
            sandboxOutOfReach). */
        std::string app {}, fix {};
    };

    /** What a searchStopped problem means, in words, with its path shown as `shownPath`. */
    static juce::String describeStop (const Problem& problem, const juce::String& shownPath);

    /** The problems of one format: the folder first. */
    static std::vector<Problem> check (const HostSearchPaths& searchPaths, int format, const FilePath& installFolder);

    /** The problems of each format, in format order. */
    static std::vector<Problem> check (const HostSearchPaths& searchPaths,
                                       const std::array<FilePath, Formats::count>& installFolders);
};
