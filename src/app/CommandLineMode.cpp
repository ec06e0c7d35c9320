/*
 * Runs the installer without its window: parses the argument list, answers help and version at
 * once, and refuses the other commands when the home folder is unusable. Status, verify, install
 * and uninstall each start from the install folders the window would use, read from defaults and
 * the settings file. Results go to out, either as aligned text lines or as one JSON document,
 * while progress and errors go to err. The exit code is success, failure or usageError.
 * Environment::fromProcess gathers the home folder, settings file and the two search-path
 * variables, and run reads those from the Environment it is given.
 */
#include "app/CommandLineMode.h"

#include "ProductInfo.h"
#include "ProjectInfo.h"
#include "app/CommandLineArguments.h"
#include "install/BundleVerifier.h"
#include "install/HomeFolder.h"
#include "install/HostVisibility.h"
#include "install/InstallRun.h"
#include "install/PosixFiles.h"
#include "install/InstallStatus.h"
#include "settings/SettingsFile.h"

#include <cstdlib>

namespace
{
    using Folders = std::array<juce::File, Formats::count>;
    using Command = CommandLineArguments::Command;

    // Column widths of the result lines: the longest format name and the longest word
    // ("NOT INSTALLED"), each with two blanks after, so that paths line up.
    constexpr int nameWidth = 6, wordWidth = 15, versionWidth = 10;

    // Prefix for every error line and the name shown in the usage and version text.
    const char* const program = ProjectInfo::projectName;

    //==============================================================================
    /** The folders the window would use: the defaults, replaced by the settings file's absolute
        paths. Only reads: a terminal run creates no settings file and no folder it does not
        install into. */
    Folders readInstallFolders (const CommandLineMode::Environment& environment)
    {
        // One File per format, indexed by format.index.
        Folders folders;

        // Defaults are filled in first, so a format with no usable setting keeps its default
        // folder.
        for (const auto& format : Formats::all())
            folders[(size_t) format.index] = format.getDefaultFolder (environment.home);

        // When read() yields nothing, every format keeps the default from the loop above.
        if (const auto root = SettingsFile (environment.settingsFile).read())
        {
            for (const auto& format : Formats::all())
            {
                const auto path = root->getStringAttribute (SettingsFile::keys[(size_t) format.index]);

                // A relative or empty attribute is ignored and the default stays in place.
                if (juce::File::isAbsolutePath (path))
                    folders[(size_t) format.index] = juce::File (path);
            }
        }

        return folders;
    }

    // Bundle path inside the format's install folder, used by the status output.
    juce::File getBundle (const Folders& folders, int format)
    {
        return folders[(size_t) format].getChildFile (Formats::get (format).getBundleName());
    }

    juce::String padded (const juce::String& text, int width)
    {
        // paddedRight only adds spaces up to width, so a text that already fills the column gets
        // one extra blank to keep columns apart. For example, "failed" (6) at width 15 gains 9
        // spaces, and a 15-character word gets a single trailing blank.
        return text.paddedRight (' ', width) + (text.length() >= width ? " " : "");
    }

    /** One result line: the format's name, a word, and the rest. */
    void writeLine (std::ostream& out, int format, const juce::String& word, const juce::String& rest)
    {
        // Layout: name column 6 wide, word column 15 wide, then the free text.
        out << padded (Formats::get (format).name, nameWidth) << padded (word, wordWidth) << rest << "\n";
    }

    void writeJson (std::ostream& out, juce::DynamicObject* document)
    {
        // The var takes a reference-counted hold on the DynamicObject, so an object made with new
        // is released when this var goes away.
        out << juce::JSON::toString (juce::var (document)) << "\n";
    }

    juce::var stringOrNull (const juce::String& text)
    {
        // Empty text becomes JSON null rather than an empty string.
        return text.isEmpty() ? juce::var() : juce::var (text);
    }

    // Returned bare; it becomes owned once wrapped in a var, as writeJson does.
    juce::DynamicObject* makeDocument()
    {
        auto* document = new juce::DynamicObject();
        document->setProperty ("product", ProductInfo::productName);
        document->setProperty ("productVersion", ProductInfo::productVersion);
        return document;
    }

    //==============================================================================
    int installOrUninstall (const CommandLineArguments& arguments, const Folders& folders,
                            std::ostream& out, std::ostream& err)
    {
        const auto installing = arguments.command == Command::install;
        const InstallRun run { folders };
        auto exitCode = CommandLineMode::success;

        // Records whether each bundle existed before the run, so uninstall can tell "removed" from
        // "absent". Indexed by position in arguments.formats.
        std::vector<bool> wasInstalled;

        for (const auto format : arguments.formats)
        {
            const auto name = juce::String (Formats::get (format).name);
            wasInstalled.push_back (PosixFiles::exists (run.getBundle (format)));

            // Flushed with endl so each progress line appears before the run starts.
            err << (installing ? "installing " + name + " " + ProductInfo::productVersion + " into "
                               : "removing " + name + " from ")
                << folders[(size_t) format].getFullPathName() << std::endl;
        }

        // One run for all formats, as the window makes it: they unpack side by side.
        const auto outcomes = run.perform (arguments.formats, installing ? InstallRun::Mode::install
                                                                         : InstallRun::Mode::uninstall);

        // wasInstalled[i] is paired with outcome i, so this relies on perform returning one
        // outcome per requested format, in request order.
        for (size_t i = 0; i < outcomes.size(); ++i)
        {
            const auto format = outcomes[i].format;
            const auto& result = outcomes[i].result;
            const auto bundle = run.getBundle (format);

            // A failure sets the exit code to failure, but the remaining formats are still
            // reported.
            if (result.failed())
            {
                writeLine (out, format, "failed", bundle.getFullPathName() + ": " + result.getErrorMessage());
                exitCode = CommandLineMode::failure;
            }
            else
            {
                // Example: uninstalling a format whose bundle did not exist prints "absent" and
                // the path followed by " (nothing to remove)".
                writeLine (out, format, installing ? "installed" : wasInstalled[i] ? "removed" : "absent",
                           bundle.getFullPathName() + (installing || wasInstalled[i] ? "" : " (nothing to remove)"));
            }
        }

        return exitCode;
    }

    //==============================================================================
    juce::String getStateWord (InstallStatus::State state)
    {
        // notInstalled breaks out to the return below, which also covers any value not listed
        // here.
        switch (state)
        {
            case InstallStatus::State::installed:   return "INSTALLED";
            case InstallStatus::State::needsUpdate: return "NEEDS UPDATE";
            case InstallStatus::State::notInstalled: break;
        }

        return "NOT INSTALLED";
    }

    InstallStatus readStatus (int format, const juce::File& bundle)
    {
        // The state and installed version come from the bundle, checked against this product's
        // version.
        return InstallStatus::read (bundle, Formats::get (format).bundleNamesVersion, ProductInfo::productVersion);
    }

    /** The warning's text, after "warning: ". */
    juce::String describe (const HostVisibility::Problem& problem, const HostSearchPaths& searchPaths)
    {
        const auto name = juce::String (Formats::get (problem.format).name);
        const auto path = problem.path.getFullPathName();

        // Another copy hosts may load instead: its path is reported, with its version in
        // parentheses only when one can be read.
        if (problem.kind == HostVisibility::Problem::Kind::otherCopy)
        {
            const auto version = readStatus (problem.format, problem.path).getInstalledVersion();
            return name + " hosts may load another copy instead: " + path
                     + (version.isNotEmpty() ? " (v" + version + ")" : "");
        }

        const auto variable = HostSearchPaths::getVariable (problem.format);
        const auto text = name + " install folder " + path + " is not searched by hosts; ";

        // With no search-path variable for the format, the warning lists the folders hosts search.
        // Otherwise it suggests the variable with a value that includes this path.
        if (variable.isEmpty())
        {
            juce::StringArray searched;

            for (const auto& folder : searchPaths.getFolders (problem.format))
                searched.add (folder.getFullPathName());

            return text + "choose one they search: " + searched.joinIntoString (", ");
        }

        return text + "add it to " + variable + " (" + variable + "="
                 + searchPaths.getValueAdding (problem.format, problem.path) + ")";
    }

    void writeStatusLines (std::ostream& out, const Folders& folders, const HostSearchPaths& searchPaths,
                           const std::vector<HostVisibility::Problem>& problems)
    {
        // Status covers every format, not only those named on the command line. Each line gives
        // the state word, then the version padded to 10 with "-" when absent, then the bundle
        // path.
        for (const auto& format : Formats::all())
        {
            const auto bundle = getBundle (folders, format.index);
            const auto installed = readStatus (format.index, bundle);
            const auto version = installed.getInstalledVersion();

            writeLine (out, format.index, getStateWord (installed.getState()),
                       padded (version.isEmpty() ? "-" : version, versionWidth) + bundle.getFullPathName());
        }

        // Warnings come after all format lines.
        for (const auto& problem : problems)
            out << "warning: " << describe (problem, searchPaths) << "\n";
    }

    juce::var toJson (const HostVisibility::Problem& problem, const HostSearchPaths& searchPaths)
    {
        const auto isCopy = problem.kind == HostVisibility::Problem::Kind::otherCopy;
        auto* warning = new juce::DynamicObject();
        warning->setProperty ("format", Formats::get (problem.format).name);
        // Only one of "version" or "variable" is set below, chosen by kind; either becomes null
        // when empty.
        warning->setProperty ("kind", isCopy ? "other-copy" : "folder-not-searched");
        warning->setProperty ("path", problem.path.getFullPathName());

        if (isCopy)
            warning->setProperty ("version", stringOrNull (readStatus (problem.format, problem.path).getInstalledVersion()));
        else
            warning->setProperty ("variable", stringOrNull (HostSearchPaths::getVariable (problem.format)));

        // The same text the terminal warning prints, so JSON readers get a readable message too.
        warning->setProperty ("message", describe (problem, searchPaths));
        return juce::var (warning);
    }

    void writeStatusJson (std::ostream& out, const Folders& folders, const HostSearchPaths& searchPaths,
                          const std::vector<HostVisibility::Problem>& problems)
    {
        juce::Array<juce::var> formats, warnings;

        for (const auto& format : Formats::all())
        {
            const auto bundle = getBundle (folders, format.index);
            const auto installed = readStatus (format.index, bundle);
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("format", format.name);
            entry->setProperty ("state", getStateWord (installed.getState()));
            entry->setProperty ("installedVersion", stringOrNull (installed.getInstalledVersion()));
            entry->setProperty ("installFolder", folders[(size_t) format.index].getFullPathName());
            entry->setProperty ("bundle", bundle.getFullPathName());
            formats.add (juce::var (entry));
        }

        for (const auto& problem : problems)
            warnings.add (toJson (problem, searchPaths));

        // Document shape: product, productVersion, a formats array and a warnings array.
        auto* document = makeDocument();
        document->setProperty ("formats", formats);
        document->setProperty ("warnings", warnings);
        writeJson (out, document);
    }

    int status (const CommandLineArguments& arguments, const Folders& folders,
                const CommandLineMode::Environment& environment, std::ostream& out)
    {
        const HostSearchPaths searchPaths { environment.home, environment.variables };
        // The problems are computed once and shared by both output forms.
        const auto problems = HostVisibility::check (searchPaths, folders);

        if (arguments.json)
            writeStatusJson (out, folders, searchPaths, problems);
        else
            writeStatusLines (out, folders, searchPaths, problems);

        // Always success: warnings and missing bundles do not change the exit code.
        return CommandLineMode::success;
    }

    //==============================================================================
    juce::String getKindWord (BundleVerifier::Difference::Kind kind)
    {
        // extra breaks out to the return below, which also covers any value not listed here.
        switch (kind)
        {
            case BundleVerifier::Difference::Kind::missing: return "missing";
            case BundleVerifier::Difference::Kind::changed: return "changed";
            case BundleVerifier::Difference::Kind::extra:   break;
        }

        return "extra";
    }

    juce::String getVerdict (const BundleVerifier::Report& report)
    {
        // Checked in this order: a failed verification wins over "not installed", which wins over
        // intact or differs.
        if (report.result.failed())   return "failed";
        if (! report.installed)       return "NOT INSTALLED";
        return report.isIntact() ? "INTACT" : "DIFFERS";
    }

    void writeVerifyLines (std::ostream& out, int format, const juce::File& bundle, const BundleVerifier::Report& report)
    {
        // std::map::operator[] yields 0 for a kind never seen, so the summary prints 0 for absent
        // kinds.
        std::map<BundleVerifier::Difference::Kind, int> counts;

        // Each difference gets its own line before the summary line for the bundle.
        for (const auto& difference : report.differences)
        {
            ++counts[difference.kind];
            writeLine (out, format, getKindWord (difference.kind), difference.file.getFullPathName()
                         + (difference.reason.isNotEmpty() ? " (" + difference.reason + ")" : ""));
        }

        juce::String detail;

        // Detail by case. A failure adds ": message". An intact bundle adds its entry count, e.g.
        // " (1 entry)". A differing installed bundle adds counts, e.g. " (2 missing, 1 changed, 0
        // extra)". A bundle that is not installed adds nothing.
        if (report.result.failed())
            detail = ": " + report.result.getErrorMessage();
        else if (report.isIntact())
            detail = " (" + juce::String (report.numEntries) + (report.numEntries == 1 ? " entry)" : " entries)");
        else if (report.installed)
            detail = " (" + juce::String (counts[BundleVerifier::Difference::Kind::missing]) + " missing, "
                       + juce::String (counts[BundleVerifier::Difference::Kind::changed]) + " changed, "
                       + juce::String (counts[BundleVerifier::Difference::Kind::extra]) + " extra)";

        writeLine (out, format, getVerdict (report), bundle.getFullPathName() + detail);
    }

    juce::var toJson (int format, const juce::File& bundle, const BundleVerifier::Report& report)
    {
        juce::Array<juce::var> differences;

        for (const auto& difference : report.differences)
        {
            auto* item = new juce::DynamicObject();
            item->setProperty ("kind", getKindWord (difference.kind));
            item->setProperty ("path", difference.file.getFullPathName());
            item->setProperty ("reason", stringOrNull (difference.reason));
            differences.add (juce::var (item));
        }

        auto* entry = new juce::DynamicObject();
        entry->setProperty ("format", Formats::get (format).name);
        entry->setProperty ("bundle", bundle.getFullPathName());
        entry->setProperty ("state", getVerdict (report));
        // Null when the result carries no error message.
        entry->setProperty ("error", stringOrNull (report.result.getErrorMessage()));
        // Entry count as reported by the verifier, written whatever the verdict.
        entry->setProperty ("entries", report.numEntries);
        entry->setProperty ("differences", differences);
        return juce::var (entry);
    }

    int verify (const CommandLineArguments& arguments, const Folders& folders, std::ostream& out, std::ostream& err)
    {
        // Stays true only if every requested format's report is intact; any other report makes the
        // exit code failure.
        auto allIntact = true;
        juce::Array<juce::var> formats;

        for (const auto index : arguments.formats)
        {
            const auto& format = Formats::get (index);
            const BundleVerifier verifier { folders[(size_t) index], format.getBundleName() };
            const auto bundle = verifier.getBundle();

            err << "verifying " << format.name << " " << bundle.getFullPathName() << std::endl;
            // Compares the installed bundle with the archive carried in this program for that
            // format.
            const auto report = verifier.verify (format.getArchiveData(), format.getArchiveSize());
            // Every format is still verified and reported after one fails.
            allIntact = allIntact && report.isIntact();

            // Text lines are written per format as verification goes; JSON is collected and
            // written once after the loop.
            if (arguments.json)
                formats.add (toJson (index, bundle, report));
            else
                writeVerifyLines (out, index, bundle, report);
        }

        // A single document, so JSON output holds nothing but this object.
        if (arguments.json)
        {
            auto* document = makeDocument();
            document->setProperty ("intact", allIntact);
            document->setProperty ("formats", formats);
            writeJson (out, document);
        }

        return allIntact ? CommandLineMode::success : CommandLineMode::failure;
    }

    //==============================================================================
    void writeHelp (std::ostream& out)
    {
        out << "Usage: " << program << " --install|--uninstall [FORMAT...]\n"
            << "       " << program << " --status [--json]\n"
            << "       " << program << " --verify [--json] [FORMAT...]\n"
            << "       " << program << " --help|--version\n"
            << "\n"
            << "Installs, removes and checks " << ProductInfo::productName << " " << ProductInfo::productVersion
            << " without the window. With no\n"
            << "arguments, or a first argument that is none of these options, the window opens.\n"
            << "\n"
            << "  --install [FORMAT...]    install or update the formats (all three when none is named)\n"
            << "  --uninstall [FORMAT...]  remove the formats' bundles\n"
            << "  --status                 each format's state, version and bundle, then warnings\n"
            << "                           about folders hosts do not search and other copies\n"
            << "  --verify [FORMAT...]     compare the installed files with the ones carried here\n"
            << "  --json                   with --status or --verify: one JSON document\n"
            << "  --help                   this text\n"
            << "  --version                the installer's and the product's versions\n"
            << "\n"
            << "FORMAT is vst3, clap or lv2, in any case. The install folders are the window's:\n"
            << "~/.vst3, ~/.clap and ~/.lv2, or those in ~/Music/Quenmoor/PluginManagerSettings.txt.\n"
            << "\n"
            << "Exit status: 0 when everything asked succeeded (--verify: all intact), 1 when a\n"
            << "format failed (--verify: anything differs), 2 for an unknown option or format.\n";
    }

    void writeVersion (std::ostream& out)
    {
        out << program << " " << ProjectInfo::versionString << "\n"
            << ProductInfo::productName << " " << ProductInfo::productVersion << "\n";
    }
}

//==============================================================================
CommandLineMode::Environment CommandLineMode::Environment::fromProcess()
{
    // HOME problems are stored rather than acted on here, so help and version still work when HOME
    // is unusable.
    const auto home = HomeFolder::ofProcess();
    Environment environment;
    environment.home = home.folder;
    environment.homeProblem = home.problem;
    environment.settingsFile = SettingsFile::fileIn (SettingsFile::folderIn (home.folder));

    // Only these two variables are captured; any other variable is absent from
    // environment.variables.
    for (const auto* name : { "CLAP_PATH", "LV2_PATH" })
        if (const auto* value = std::getenv (name))
            environment.variables[name] = juce::String::fromUTF8 (value);

    return environment;
}

bool CommandLineMode::handles (const juce::StringArray& arguments)
{
    // Decides whether the process runs in the terminal instead of opening the window.
    return CommandLineArguments::startsTerminalRun (arguments);
}

int CommandLineMode::run (const juce::StringArray& argumentList, const Environment& environment,
                          std::ostream& out, std::ostream& err)
{
    // Parsing is repeated here, so run works from the raw list on its own.
    const auto arguments = CommandLineArguments::parse (argumentList);

    if (! arguments.isValid())
    {
        // The error goes to err with a pointer to --help, and nothing is written to out.
        err << program << ": " << arguments.error << "\n"
            << "Try '" << program << " --help'." << std::endl;
        return usageError;
    }

    // Help and version return before the home check, so they work without a usable home folder.
    switch (arguments.command)
    {
        case Command::help:      writeHelp (out);    return success;
        case Command::version:   writeVersion (out); return success;
        case Command::status:
        case Command::verify:
        case Command::install:
        case Command::uninstall: break;
    }

    // The rest works in the home folder: refused rather than guessed when HOME is unusable.
    if (environment.homeProblem.isNotEmpty())
    {
        err << program << ": " << environment.homeProblem << std::endl;
        return failure;
    }

    // Each command reads the install folders itself, only after the home folder has been accepted.
    if (arguments.command == Command::status)
        return status (arguments, readInstallFolders (environment), environment, out);

    if (arguments.command == Command::verify)
        return verify (arguments, readInstallFolders (environment), out, err);

    // Reached by install and uninstall only; every other command has returned above.
    return installOrUninstall (arguments, readInstallFolders (environment), out, err);
}
