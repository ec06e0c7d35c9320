// qm_plugin_needs <bundle-folder> <product-name> <the C library version the installer needs>
//
// Run by the maker's build and by `make dist` on the bundles the installer will carry: prints
// what the plug-in's binaries need of the systems they are loaded on (the newest C library and
// C++ runtime versions, the libraries beyond those runtimes) and warns where that is more than
// the installer itself needs, since the installer then starts on systems whose hosts will not
// load the plug-in. It also names whatever this machine could not load. Those are warnings; a
// binary built for another machine or ELF class, or one no loader could read, is an error that
// stops the build (exit status 1), as no system the installer runs on would load it. The exit
// status is 2 when the arguments are wrong.

#include "install/BinaryCheck.h"
#include "install/Formats.h"
#include "install/LinuxReleases.h"

#include <iostream>

namespace
{
    struct Summary
    {
        BinaryCheck::Needs needs;
        std::vector<juce::String> problems, errors;
        int binaries = 0;
    };

    void merge (BinaryCheck::Needs& into, const BinaryCheck::Needs& needs)
    {
        for (const auto& [kind, version] : needs.newestVersions)
        {
            auto& newest = into.newestVersions[kind];

            if (newest.empty() || BinaryCheck::isOlderVersion (newest, version))
                newest = version;
        }

        for (const auto& library : needs.libraries)
            if (std::find (into.libraries.begin(), into.libraries.end(), library) == into.libraries.end())
                into.libraries.push_back (library);
    }

    Summary checkBundles (const juce::File& folder, const juce::String& product)
    {
        const BinaryCheck check { BinaryCheck::System::current() };
        Summary summary;

        for (const auto& format : Formats::all())
        {
            const auto bundle = folder.getChildFile (product + format.extension);

            for (const auto& problem : check.checkBundle (format.index, bundle))
                if (problem.kind == BinaryCheck::Problem::Kind::noBinary)
                    summary.problems.push_back (juce::String (format.name) + " " + bundle.getFullPathName() + " " + problem.describe());

            for (const auto& binary : BinaryCheck::findBinaries (format.index, bundle))
            {
                const auto report = check.checkBinary (binary);
                ++summary.binaries;
                merge (summary.needs, report.needs);

                for (const auto& problem : report.problems)
                {
                    const auto text = juce::String (format.name) + " " + binary.getFullPathName() + " " + problem.describe();
                    const auto isError = problem.neededBy.isEmpty()
                                      && (problem.kind == BinaryCheck::Problem::Kind::wrongMachine
                                          || problem.kind == BinaryCheck::Problem::Kind::notLoadable);

                    if (isError)
                        summary.errors.push_back (text);
                    else
                        summary.problems.push_back (text + " (on this machine)");
                }
            }
        }

        return summary;
    }

    juce::String newestOf (const Summary& summary, const std::string& kind)
    {
        const auto found = summary.needs.newestVersions.find (kind);
        return found != summary.needs.newestVersions.end() ? juce::String (found->second) : juce::String();
    }

    /** The warning when the plug-in needs a newer runtime than some systems the installer runs on. */
    void compareRuntime (const juce::String& needed, const std::string& installerGlibc)
    {
        if (needed.isEmpty() || ! LinuxReleases::someLackWhileHaving (needed.toStdString(), installerGlibc))
            return;

        std::cout << "warning: the plug-in needs " << needed << " (" << LinuxReleases::describeWhoHas (needed.toStdString())
                  << "), while the installer runs from glibc " << installerGlibc
                  << ": users of older systems can install it but their hosts will not load it\n";
    }
}

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: qm_plugin_needs <bundle-folder> <product-name> <the installer's glibc version>\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto summary = checkBundles (folder, argv[2]);
    const auto glibc = newestOf (summary, "GLIBC"), glibcxx = newestOf (summary, "GLIBCXX");

    std::cout << "The plug-in's binaries (" << summary.binaries << " in " << folder.getFullPathName() << ") need:\n";

    for (const auto& version : { glibc, glibcxx })
        if (version.isNotEmpty())
            std::cout << "  " << version << ": " << LinuxReleases::describeWhoHas (version.toStdString()) << "\n";

    juce::StringArray libraries;

    for (const auto& library : summary.needs.libraries)
        libraries.add (library);

    std::cout << "  libraries beyond the C and C++ runtimes: "
              << (libraries.isEmpty() ? juce::String ("none") : libraries.joinIntoString (", ")) << "\n";

    for (const auto& version : { glibc, glibcxx })
        compareRuntime (version, argv[3]);

    if (! libraries.isEmpty())
        std::cout << "warning: the plug-in needs " << libraries.joinIntoString (", ")
                  << ", which not every system has: users without them can install it but their hosts will not load it\n";

    for (const auto& problem : summary.problems)
        std::cout << "warning: " << problem << "\n";

    for (const auto& error : summary.errors)
        std::cerr << "error: " << error << ": no system this installer runs on would load it\n";

    return summary.errors.empty() ? 0 : 1;
}
