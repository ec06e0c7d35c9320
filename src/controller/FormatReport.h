#pragma once

#include "install/BinaryCheck.h"
#include "install/HostSearchPaths.h"
#include "install/HostVisibility.h"
#include "install/InstallStatus.h"

#include <optional>
#include <utility>
#include <vector>

/** One format as both front ends show it: its bundle and state, a bundle a killed run set
    aside, and every warning with its wording. Plain data, made off the window's thread by the
    controller; the terminal writes it as text or JSON, the window paints it. No front end
    looks at the disk or spells a warning itself.

    A new kind of warning is one function here that fills a Warning: its group, whether it
    keeps hosts from loading the format, its JSON kind word and fields, and its two sentences. */
struct FormatReport
{
    struct Warning
    {
        /** The order the terminal lists warnings in: every format's visibility warnings, then
            every format's loadability warnings, then the notes. */
        enum class Group
        {
            visibility,     // hosts may not find it, or may find another copy
            loadability,    // this system cannot load a binary
            note            // only the plug-in's own interface is affected
        };

        int format = 0;
        Group group = Group::visibility;

        /** An installed format with such a warning is one hosts would not load (--check). */
        bool keepsHostsFromLoading = false;

        /** The JSON "kind": "other-copy", "missing-library"… */
        juce::String kind;

        /** The JSON fields between "kind" and "message", in order; paths as their raw bytes. */
        std::vector<std::pair<juce::String, juce::var>> fields;

        /** The whole sentence, naming every path by its bytes: the terminal's line and the JSON
            "message". */
        juce::String message;

        /** The sentence for the window's one-line help: paths as display text, and what to do
            in the window. */
        juce::String summary;

        /** `copyVersion`: for another copy, the version its bundle names (empty when none). */
        static Warning fromVisibility (const HostVisibility::Problem&, const HostSearchPaths&,
                                       const juce::String& copyVersion);
        static Warning fromBinary (int format, const BinaryCheck::Problem&);

        /** A plug-in host installed with Flatpak that cannot see, search or load the bundle. */
        static Warning fromSandbox (const HostVisibility::Problem&);
    };

    int format = 0;
    FilePath installFolder;
    FilePath bundle;

    /** False until the disk has been read for it: only the folder and the bundle are known. */
    bool isRead = false;

    /** Anything at the bundle's name, a link too. */
    bool exists = false;

    /** The bundle's, as the window shows it. */
    InstallStatus status;

    /** The previous bundle a killed run set aside while no bundle is in place; the next install
        or window start puts it back. */
    std::optional<FilePath> setAsideBundle;

    /** The set-aside bundle's status, which the terminal shows while it waits. */
    InstallStatus setAsideStatus;

    /** True once the binaries have been checked; the loadability warnings come with them. */
    bool binariesChecked = false;

    /** In the order they were found: the folder's, then the binaries'. */
    std::vector<Warning> warnings;

    /** The terminal's word for the state: "INTERRUPTED" while a bundle is set aside, else the
        status's word. */
    juce::String getStateWord() const;

    /** The status the terminal shows: the set-aside bundle's while it waits, else the bundle's. */
    const InstallStatus& getShownStatus() const noexcept { return setAsideBundle ? setAsideStatus : status; }

    /** Hosts would load it: not installed, or installed with no warning that keeps them from it. */
    bool isLoadable() const;

    /** The word --check gives: INTERRUPTED, NOT INSTALLED, LOADABLE or NOT LOADABLE. */
    juce::String getLoadWord() const;

    /** What a set-aside bundle means, after the bundle's path; empty when there is none. */
    juce::String describeSetAside() const;

    /** The window's help-line texts of the warnings, in order. */
    juce::StringArray getSummaries() const;

    static const juce::String interruptedWord;
};
