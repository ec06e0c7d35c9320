/*
 * Checks whether a bundle's binaries could load inside each Flatpak sandbox that hosts it. It runs
 * BinaryCheck against a system description built from the sandbox's own library folders rather
 * than this system's. For each host, the runtime's files are located through the installations. A
 * host whose runtime files are not found is reported as not checked. Each load problem naming
 * something the runtime lacks becomes a problem that gives the binary, the need in words and the
 * host's app id.
 */
#include "install/SandboxLoadCheck.h"

#include "install/PosixFiles.h"

namespace
{
    using Kind = HostVisibility::Problem::Kind;

    /** What the binary needs that the runtime lacks, after "it "; empty for what the runtime
        does not change. */
    juce::String describeNeed (const BinaryCheck::Problem& problem, const juce::String& runtime)
    {
        // For a missing library libA.so.1 needed through libB.so.2 in runtime R, this yields
        // "needs libA.so.1 (through libB.so.2), which its runtime R does not have".
        const auto through = problem.neededBy.isNotEmpty() ? " (through " + problem.neededBy + ")" : juce::String();

        if (problem.kind == BinaryCheck::Problem::Kind::missingLibrary)
            return "needs " + problem.what + through + ", which its runtime " + runtime + " does not have";

        if (problem.kind == BinaryCheck::Problem::Kind::missingVersion)
            return "needs " + problem.what + through + "; its runtime " + runtime + "'s " + problem.library
                     + (problem.have.isNotEmpty() ? " provides up to " + problem.have : juce::String (" does not provide it"));

        // Other kinds give an empty text, which check() takes as something the runtime does not
        // change, and drops.
        return {};
    }
}

SandboxLoadCheck::SandboxLoadCheck (BinaryCheck::System outsideLoader)
    : outside (std::move (outsideLoader))
{
}

BinaryCheck::System SandboxLoadCheck::systemInside (const SandboxVisibility::Sandbox& host, const FilePath& runtimeFiles) const
{
    // The order of a runtime's loader configuration: the app's, then the runtime's own. No
    // cache: a runtime's names the sandbox's paths, not this system's.
    const auto appFiles = host.deploy.getChild ("files");
    std::vector<std::string> folders { appFiles.getChild ("lib").toRawString().toStdString() };

    for (const auto& folder : host.extensionLibraryFolders)
        folders.push_back (appFiles.getChild (folder).toRawString().toStdString());

    // $LIB is "lib/<multiarch>" here, as on the Debian-like runtimes Flatpak's are.
    for (const auto& folder : { outside.lib, std::string ("lib") })
        if (! folder.empty())
            folders.push_back (runtimeFiles.getChild (folder).toRawString().toStdString());

    // The machine traits, the $LIB value, the platform and the time budget stay those of this
    // system. Only the search folders and the cache differ.
    BinaryCheck::System inside { outside.machine, outside.is64Bit, outside.isLittleEndian, LibraryCache(), std::move (folders),
                                 outside.lib, outside.platform };
    inside.timeBudgetMs = outside.timeBudgetMs;
    return inside;
}

std::vector<HostVisibility::Problem> SandboxLoadCheck::check (const std::vector<SandboxVisibility::Sandbox>& hosts,
                                                              const FlatpakInstallations& installations, int format,
                                                              const FilePath& bundle) const
{
    std::vector<HostVisibility::Problem> problems;

    // A bundle that is not present produces no problems, so nothing is checked for it.
    if (! PosixFiles::exists (bundle))
        return problems;

    for (const auto& host : hosts)
    {
        const auto runtime = juce::String::fromUTF8 (host.runtime.c_str());
        const auto runtimeFiles = installations.findRuntimeFiles (host.runtime, host.installation);

        if (runtimeFiles.isEmpty())
        {
            // Without the runtime's files the sandbox cannot be judged, so that fact is reported
            // rather than passed over silently.
            problems.push_back ({ Kind::sandboxNotChecked, format, bundle, runtime, host.appId, {} });
            continue;
        }

        for (const auto& problem : BinaryCheck (systemInside (host, runtimeFiles)).checkBundle (format, bundle.toFile()))
            if (const auto need = describeNeed (problem, runtime); need.isNotEmpty() && ! problem.interfaceOnly)
                problems.push_back ({ Kind::sandboxCannotLoad, format, FilePath (problem.binary), need, host.appId, {} });
    }

    return problems;
}
