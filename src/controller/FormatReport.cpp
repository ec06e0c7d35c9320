/*
 * Turns engine findings into warnings for one format's report, and gives the words that report
 * shows. Each warning carries a kind word, a fields map for machine-readable output, a message
 * with raw paths and a summary with display paths. Its group decides where it is listed, and
 * keepsHostsFromLoading feeds isLoadable. Sandbox problems are routed to fromSandbox before the
 * other visibility kinds are handled. A set-aside bundle overrides both the state word and the
 * load word with INTERRUPTED.
 */
#include "controller/FormatReport.h"

#include "install/SandboxVisibility.h"

const juce::String FormatReport::interruptedWord { "INTERRUPTED" };

namespace
{
    // Empty text becomes a void var, so an absent value can be told apart from a blank one in the
    // fields.
    juce::var stringOrNull (const juce::String& text)
    {
        return text.isEmpty() ? juce::var() : juce::var (text);
    }

    juce::String getKindWord (BinaryCheck::Problem::Kind kind)
    {
        switch (kind)
        {
            case BinaryCheck::Problem::Kind::noBinary:       return "no-binary";
            case BinaryCheck::Problem::Kind::notLoadable:    return "not-loadable";
            case BinaryCheck::Problem::Kind::wrongMachine:   return "wrong-machine";
            case BinaryCheck::Problem::Kind::missingLibrary: return "missing-library";
            case BinaryCheck::Problem::Kind::limitReached:   return "limit-reached";
            // missingVersion breaks out to the shared return below, which also catches any value
            // outside the listed cases, so the function always yields a word.
            case BinaryCheck::Problem::Kind::missingVersion: break;
        }

        return "missing-version";
    }

    FormatReport::Warning otherCopy (const HostVisibility::Problem& problem, const juce::String& copyVersion)
    {
        const auto name = juce::String (Formats::get (problem.format).name);
        const auto sentence = name + " hosts may load another copy instead: ";

        FormatReport::Warning warning;
        warning.kind = "other-copy";
        warning.fields = { { "path", problem.path.toRawString() }, { "version", stringOrNull (copyVersion) } };
        // The message names the raw path and adds the copy's version when it is known: path /x
        // with version 1.2 gives "... /x (v1.2)". The summary uses the display path and no
        // version.
        warning.message = sentence + problem.path.toRawString() + (copyVersion.isNotEmpty() ? " (v" + copyVersion + ")" : "");
        warning.summary = sentence + problem.path.toDisplayString();
        return warning;
    }

    FormatReport::Warning searchStopped (const HostVisibility::Problem& problem)
    {
        FormatReport::Warning warning;
        warning.kind = "search-stopped";
        warning.fields = { { "path", problem.path.toRawString() }, { "reason", problem.reason } };
        // describeStop is called twice, with the raw path for the message and the display path for
        // the summary, so the two read alike except for the path.
        warning.message = HostVisibility::describeStop (problem, problem.path.toRawString());
        warning.summary = HostVisibility::describeStop (problem, problem.path.toDisplayString());
        return warning;
    }

    FormatReport::Warning folderNotSearched (const HostVisibility::Problem& problem, const HostSearchPaths& searchPaths)
    {
        const auto name = juce::String (Formats::get (problem.format).name);
        const auto variable = HostSearchPaths::getVariable (problem.format);
        auto message = name + " install folder " + problem.path.toRawString() + " is not searched by hosts; ";

        // Without a path variable for this format, the message lists the folders hosts do search.
        // With one, it shows the variable's value with this folder added, ready to set.
        if (variable.isEmpty())
        {
            juce::StringArray searched;

            for (const auto& folder : searchPaths.getFolders (problem.format))
                searched.add (folder.toRawString());

            message << "choose one they search: " << searched.joinIntoString (", ");
        }
        else
        {
            message << "add it to " << variable << " (" << variable << "="
                    << FilePath::rawStringOf (searchPaths.getValueAdding (problem.format, problem.path)) << ")";
        }

        FormatReport::Warning warning;
        warning.kind = "folder-not-searched";
        // This is the only non-sandbox visibility kind that stops hosts from loading. other-copy
        // and search-stopped keep Warning's default for this flag.
        warning.keepsHostsFromLoading = true;
        warning.fields = { { "path", problem.path.toRawString() }, { "variable", stringOrNull (variable) } };
        warning.message = message;
        warning.summary = "Hosts do not search this " + name + " folder: "
                            + (variable.isNotEmpty() ? "add it to " + variable + " or choose another in SETTINGS"
                                                     : juce::String ("choose one they search in SETTINGS"));
        return warning;
    }

    juce::String getSandboxKindWord (HostVisibility::Problem::Kind kind)
    {
        using Kind = HostVisibility::Problem::Kind;

        switch (kind)
        {
            case Kind::sandboxDoesNotSearch:    return "sandbox-does-not-search";
            case Kind::sandboxOutOfReach:       return "sandbox-out-of-reach";
            case Kind::sandboxCannotLoad:       return "sandbox-cannot-load";
            case Kind::sandboxNotChecked:       return "sandbox-not-checked";
            // sandboxCannotSee shares the fallback word with the non-sandbox kinds. Within this
            // file, fromSandbox is reached only for problems that SandboxVisibility::isAbout
            // accepts.
            case Kind::sandboxCannotSee:
            case Kind::folderNotSearched:
            case Kind::otherCopy:
            case Kind::searchStopped:           break;
        }

        return "sandbox-cannot-see";
    }

    /** A host installed with Flatpak that cannot see, search or load the plug-in, with the
        command that fixes it where there is one; the folder (or the binary) shown as `shownPath`. */
    juce::String describeSandbox (const HostVisibility::Problem& problem, const juce::String& shownPath)
    {
        using Kind = HostVisibility::Problem::Kind;
        const auto name = juce::String (Formats::get (problem.format).name);
        const auto host = name + " sandboxed host " + juce::String::fromUTF8 (problem.app.c_str());
        const auto fix = juce::String::fromUTF8 (problem.fix.c_str());

        // Each sandbox kind ends in its own sentence. sandboxCannotSee, and any other kind, falls
        // through to the last return with its fix command.
        if (problem.kind == Kind::sandboxOutOfReach)
            return host + " cannot see " + shownPath + ": its sandbox has a /usr of its own; install for your account too ("
                     + "qm_installer --install " + name.toLowerCase() + ") for it to find the plug-in";

        if (problem.kind == Kind::sandboxCannotLoad)
            return host + " will not load " + shownPath + ": it " + problem.reason;

        if (problem.kind == Kind::sandboxNotChecked)
            return host + ": its runtime " + problem.reason + " is not installed here, so whether it loads the plug-in was not checked";

        if (problem.kind == Kind::sandboxDoesNotSearch)
            return host + " does not search " + shownPath + " (its " + HostSearchPaths::getVariable (problem.format) + " is "
                     + (problem.reason.isEmpty() ? juce::String ("empty") : problem.reason) + "); fix: " + fix;

        return host + " cannot see " + shownPath + "; fix: " + fix;
    }
}

FormatReport::Warning FormatReport::Warning::fromSandbox (const HostVisibility::Problem& problem)
{
    using Kind = HostVisibility::Problem::Kind;

    // What the runtime lacks is found with the binaries' check, and is kept with its results
    // over a pass that reads only the folders. Hosts outside the sandbox may still load the
    // plug-in, so none of these makes it unloadable.
    const auto aboutLoading = problem.kind == Kind::sandboxCannotLoad || problem.kind == Kind::sandboxNotChecked;

    Warning warning;
    warning.format = problem.format;
    warning.group = aboutLoading ? Group::loadability : Group::visibility;
    warning.kind = getSandboxKindWord (problem.kind);
    // fix becomes null in the fields when the problem carries no command.
    warning.fields = { { "path", problem.path.toRawString() },
                       { "app", juce::String::fromUTF8 (problem.app.c_str()) },
                       { "fix", stringOrNull (juce::String::fromUTF8 (problem.fix.c_str())) } };
    warning.message = describeSandbox (problem, problem.path.toRawString());
    warning.summary = describeSandbox (problem, problem.path.toDisplayString());
    return warning;
}

FormatReport::Warning FormatReport::Warning::fromVisibility (const HostVisibility::Problem& problem,
                                                             const HostSearchPaths& searchPaths,
                                                             const juce::String& copyVersion)
{
    using Kind = HostVisibility::Problem::Kind;

    // Sandbox problems are tested first. The chain below then sends every remaining kind that is
    // neither otherCopy nor searchStopped to folderNotSearched.
    if (SandboxVisibility::isAbout (problem))
        return fromSandbox (problem);

    auto warning = problem.kind == Kind::otherCopy     ? otherCopy (problem, copyVersion)
                 : problem.kind == Kind::searchStopped ? searchStopped (problem)
                                                       : folderNotSearched (problem, searchPaths);
    warning.format = problem.format;
    warning.group = Group::visibility;
    return warning;
}

FormatReport::Warning FormatReport::Warning::fromBinary (int format, const BinaryCheck::Problem& problem)
{
    const auto name = juce::String (Formats::get (format).name);

    Warning warning;
    warning.format = format;
    // An interface-only problem is listed as a note and does not make the format unloadable; any
    // other binary problem does.
    warning.group = problem.interfaceOnly ? Group::note : Group::loadability;
    warning.keepsHostsFromLoading = ! problem.interfaceOnly;
    warning.kind = getKindWord (problem.kind);
    warning.fields = { { "binary", problem.binary.getFullPathName() },
                       { "what", problem.what },
                       { "have", stringOrNull (problem.have) },
                       { "library", stringOrNull (problem.library) },
                       { "neededBy", stringOrNull (problem.neededBy) } };
    warning.message = name + " " + problem.binary.getFullPathName() + " " + problem.describeWithOutcome();
    warning.summary = name + " " + problem.describeWithOutcome();
    return warning;
}

//==============================================================================
juce::String FormatReport::getStateWord() const
{
    // A set-aside bundle marks an interrupted install, which outranks whatever the shown status
    // says.
    return setAsideBundle ? interruptedWord : InstallStatus::getWord (getShownStatus().getState());
}

bool FormatReport::isLoadable() const
{
    // A format that is not installed counts as loadable, so only a present bundle with a blocking
    // warning fails. getLoadWord checks exists first, so it never shows LOADABLE for a missing
    // bundle.
    return ! exists || std::none_of (warnings.begin(), warnings.end(), [] (const Warning& w) { return w.keepsHostsFromLoading; });
}

juce::String FormatReport::getLoadWord() const
{
    // The order matters: INTERRUPTED beats not-installed, which beats the loadability check.
    if (setAsideBundle)
        return interruptedWord;

    if (! exists)
        return InstallStatus::getWord (InstallStatus::State::notInstalled);

    return isLoadable() ? "LOADABLE" : "NOT LOADABLE";
}

juce::String FormatReport::describeSetAside() const
{
    if (! setAsideBundle)
        return {};

    return "interrupted: the previous bundle is kept at " + setAsideBundle->toRawString()
             + " and will be restored by the next install or window start";
}

juce::StringArray FormatReport::getSummaries() const
{
    juce::StringArray summaries;

    // Summaries keep the warnings' order, one per warning, notes included.
    for (const auto& warning : warnings)
        summaries.add (warning.summary);

    return summaries;
}
