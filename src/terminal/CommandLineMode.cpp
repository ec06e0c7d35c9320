#include "terminal/CommandLineMode.h"

#include "ProductInfo.h"
#include "ProjectInfo.h"
#include "terminal/CommandLineArguments.h"
#include "terminal/TerminalText.h"
#include "controller/InstallerController.h"
#include "install/BundleVerifier.h"
#include "install/HomeFolder.h"
#include "install/SandboxVisibility.h"
#include "payload/Payload.h"

#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using Command = CommandLineArguments::Command;

    // Column widths of the result lines: the longest format name and the longest word
    // ("NOT INSTALLED"), each with two blanks after, so that paths line up.
    constexpr int nameWidth = 6, wordWidth = 15, versionWidth = 10;

    const char* const program = ProjectInfo::projectName;

    //==============================================================================
    /** Names each setting that cannot be used on `err`, with the folder used instead: a silent
        fall-back would install where the user did not ask. */
    void reportIgnoredSettings (const InstallerController& controller, std::ostream& err)
    {
        const auto& resolution = controller.getFolderResolution();
        const auto fileName = TerminalText::plain (controller.getEnvironment().settingsFile.toRawString());

        if (resolution.unreadable)
            err << program << ": the settings file " << fileName << " cannot be read; using the default folders" << std::endl;

        for (const auto& ignored : resolution.ignored)
            err << program << ": " << SettingsFile::keys[(size_t) ignored.format] << " in " << fileName
                << " is ignored, as it is not an absolute path (" << TerminalText::plain (ignored.path) << "); using "
                << TerminalText::plain (controller.getInstallFolders()[(size_t) ignored.format].toRawString()) << std::endl;
    }

    const juce::String interruptedWord { "INTERRUPTED" };

    juce::String describeSetAside (const FilePath& setAside)
    {
        return "interrupted: the previous bundle is kept at " + setAside.toRawString()
                 + " and will be restored by the next install or window start";
    }

    juce::var pathOrNull (const std::optional<FilePath>& file)
    {
        return file.has_value() ? juce::var (file->toRawString()) : juce::var();
    }

    juce::String padded (const juce::String& text, int width)
    {
        return text.paddedRight (' ', width) + (text.length() >= width ? " " : "");
    }

    /** One result line: the format's name, a word, and the rest, which may hold any path's
        bytes: escaped, so that one result stays one line. */
    void writeLine (std::ostream& out, int format, const juce::String& word, const juce::String& rest)
    {
        out << padded (Formats::get (format).name, nameWidth) << padded (word, wordWidth) << TerminalText::plain (rest) << "\n";
    }

    void writeJson (std::ostream& out, juce::DynamicObject* document)
    {
        out << TerminalText::json (juce::var (document));
    }

    juce::var stringOrNull (const juce::String& text)
    {
        return text.isEmpty() ? juce::var() : juce::var (text);
    }

    juce::DynamicObject* makeDocument()
    {
        auto* document = new juce::DynamicObject();
        document->setProperty ("product", ProductInfo::productName);
        document->setProperty ("productVersion", ProductInfo::productVersion);
        return document;
    }

    //==============================================================================
    /** While the run goes, one line on a terminal that rewrites itself: "installing 42%". */
    class ProgressLine final
    {
    public:
        ProgressLine (const InstallerController& c, std::ostream& e, bool onTerminal)
            : controller (c), err (e), shown (onTerminal) {}

        void update()
        {
            if (! shown)
                return;

            // Padded over a longer text written before; the cursor goes back to the line's start.
            const auto text = juce::String (program) + ": " + controller.describeProgress().toLowerCase();
            err << "\r" << text.paddedRight (' ', juce::jmax (text.length(), lastLength)) << std::flush;
            lastLength = text.length();
        }

        void finish()
        {
            if (shown && lastLength > 0)
                err << std::endl;
        }

    private:
        const InstallerController& controller;
        std::ostream& err;
        bool shown;
        int lastLength = 0;
    };

    int installOrUninstall (const CommandLineArguments& arguments, InstallerController& controller,
                            bool errIsTerminal, std::ostream& out, std::ostream& err)
    {
        const auto installing = arguments.command == Command::install;
        const auto& folders = controller.getInstallFolders();
        auto exitCode = CommandLineMode::success;

        for (const auto format : arguments.formats)
        {
            const auto name = juce::String (Formats::get (format).name);

            err << (installing ? "installing " + name + " " + ProductInfo::productVersion + " into "
                               : "removing " + name + " from ")
                << TerminalText::plain (folders[(size_t) format].toRawString()) << std::endl;
        }

        // One run for all formats, as the window makes it: they unpack side by side.
        controller.startRun (arguments.formats, installing ? InstallRun::Mode::install : InstallRun::Mode::uninstall);
        ProgressLine progressLine { controller, err, errIsTerminal };
        controller.waitForRun ([&progressLine] { progressLine.update(); });
        controller.collectRun();
        progressLine.update();
        progressLine.finish();

        const auto mode = controller.getRunMode();
        juce::Array<juce::var> formats;

        for (const auto& outcome : controller.getOutcomes())
        {
            const auto format = outcome.format;
            const auto& result = outcome.result;
            const auto& bundle = controller.getState (format).bundle;
            const auto word = result.failed() ? "failed"
                            : outcome.foundInPlace ? "unchanged"
                            : installing ? "installed"
                            : outcome.removedBundle ? "removed" : "absent";

            if (result.failed())
                exitCode = CommandLineMode::failure;

            if (arguments.json)
            {
                auto* entry = new juce::DynamicObject();
                entry->setProperty ("format", Formats::get (format).name);
                entry->setProperty ("bundle", bundle.toRawString());
                entry->setProperty ("result", word);
                entry->setProperty ("changed", outcome.changedBundle (mode));
                entry->setProperty ("error", stringOrNull (result.getErrorMessage()));
                formats.add (juce::var (entry));
            }
            else if (result.failed())
            {
                writeLine (out, format, word, bundle.toRawString() + ": " + result.getErrorMessage());
            }
            else
            {
                writeLine (out, format, word, bundle.toRawString() + (outcome.foundInPlace ? " (already in place; nothing written)"
                                                                      : installing || outcome.removedBundle ? "" : " (nothing to remove)"));
            }
        }

        if (arguments.json)
        {
            auto* document = makeDocument();
            document->setProperty ("succeeded", exitCode == CommandLineMode::success);
            document->setProperty ("formats", formats);
            writeJson (out, document);
        }

        return exitCode;
    }

    //==============================================================================
    InstallStatus readStatus (int format, const FilePath& bundle)
    {
        return InstallerController::readStatus (format, bundle);
    }

    /** The warning's text, after "warning: ". */
    juce::String describe (const HostVisibility::Problem& problem, const HostSearchPaths& searchPaths)
    {
        const auto name = juce::String (Formats::get (problem.format).name);
        const auto path = problem.path.toRawString();

        if (problem.kind == HostVisibility::Problem::Kind::searchStopped)
            return HostVisibility::describeStop (problem, path);

        if (SandboxVisibility::isAbout (problem))
            return SandboxVisibility::describe (problem, path);

        if (problem.kind == HostVisibility::Problem::Kind::otherCopy)
        {
            const auto version = readStatus (problem.format, problem.path).getInstalledVersion();
            return name + " hosts may load another copy instead: " + path
                     + (version.isNotEmpty() ? " (v" + version + ")" : "");
        }

        const auto variable = HostSearchPaths::getVariable (problem.format);
        const auto text = name + " install folder " + path + " is not searched by hosts; ";

        if (variable.isEmpty())
        {
            juce::StringArray searched;

            for (const auto& folder : searchPaths.getFolders (problem.format))
                searched.add (folder.toRawString());

            return text + "choose one they search: " + searched.joinIntoString (", ");
        }

        return text + "add it to " + variable + " (" + variable + "="
                 + FilePath::rawStringOf (searchPaths.getValueAdding (problem.format, problem.path)) + ")";
    }

    //==============================================================================
    // Whether this system would load the installed binaries (BinaryCheck).

    /** Each format's binary problems, by format index. */
    using BinaryProblems = std::array<std::vector<BinaryCheck::Problem>, Formats::count>;

    BinaryProblems checkBinaries (InstallerController& controller, const std::vector<int>& formats)
    {
        BinaryProblems problems;

        for (const auto format : formats)
            problems[(size_t) format] = controller.getBinaryProblems (format);

        return problems;
    }

    /** Every format's folder problems, in format order. */
    std::vector<HostVisibility::Problem> getFolderProblems (const InstallerController& controller)
    {
        std::vector<HostVisibility::Problem> problems;

        for (const auto& format : Formats::all())
            for (const auto& problem : controller.getState (format.index).folderProblems)
                problems.push_back (problem);

        return problems;
    }

    /** The warning's or note's text, after "warning: " or "note: ". */
    juce::String describe (int format, const BinaryCheck::Problem& problem)
    {
        return juce::String (Formats::get (format).name) + " " + problem.binary.getFullPathName() + " "
                 + problem.describeWithOutcome();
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
            case BinaryCheck::Problem::Kind::missingVersion: break;
        }

        return "missing-version";
    }

    bool decidesLoading (const BinaryCheck::Problem& problem)
    {
        return ! problem.interfaceOnly;
    }

    /** The one writer of --status's and --check's warning lines: folders hosts do not search or
        other copies, then the binaries this system cannot load, then the notes about plug-in
        interfaces that will not open. Each line escaped, as any of them may hold a path. */
    void writeWarnings (std::ostream& out, const std::vector<HostVisibility::Problem>& folderProblems,
                        const HostSearchPaths& searchPaths, const BinaryProblems& binaryProblems)
    {
        for (const auto& problem : folderProblems)
            out << "warning: " << TerminalText::plain (describe (problem, searchPaths)) << "\n";

        for (const auto notes : { false, true })
            for (const auto& format : Formats::all())
                for (const auto& problem : binaryProblems[(size_t) format.index])
                    if (decidesLoading (problem) != notes)
                        out << (notes ? "note: " : "warning: ") << TerminalText::plain (describe (format.index, problem)) << "\n";
    }

    /** The binary problems that decide loading as JSON warnings, or those that do not as notes. */
    juce::Array<juce::var> toJson (const BinaryProblems& problems, bool notes)
    {
        juce::Array<juce::var> warnings;

        for (const auto& format : Formats::all())
        {
            for (const auto& problem : problems[(size_t) format.index])
            {
                if (decidesLoading (problem) == notes)
                    continue;

                auto* warning = new juce::DynamicObject();
                warning->setProperty ("format", format.name);
                warning->setProperty ("kind", getKindWord (problem.kind));
                warning->setProperty ("binary", problem.binary.getFullPathName());
                warning->setProperty ("what", problem.what);
                warning->setProperty ("have", stringOrNull (problem.have));
                warning->setProperty ("library", stringOrNull (problem.library));
                warning->setProperty ("neededBy", stringOrNull (problem.neededBy));
                warning->setProperty ("message", describe (format.index, problem));
                warnings.add (juce::var (warning));
            }
        }

        return warnings;
    }

    void writeStatusLines (std::ostream& out, const InstallerController& controller, const HostSearchPaths& searchPaths,
                           const std::vector<HostVisibility::Problem>& problems, const BinaryProblems& binaryProblems)
    {
        for (const auto& format : Formats::all())
        {
            const auto& state = controller.getState (format.index);
            const auto& bundle = state.bundle;
            const auto& setAside = state.setAsideBundle;
            const auto installed = setAside ? readStatus (format.index, *setAside) : state.status;
            const auto version = installed.getInstalledVersion();

            writeLine (out, format.index, setAside ? interruptedWord : InstallStatus::getWord (installed.getState()),
                       padded (version.isEmpty() ? "-" : version, versionWidth) + bundle.toRawString()
                         + (setAside ? ": " + describeSetAside (*setAside) : juce::String()));
        }

        writeWarnings (out, problems, searchPaths, binaryProblems);
    }

    juce::String getKindWord (HostVisibility::Problem::Kind kind)
    {
        using Kind = HostVisibility::Problem::Kind;

        switch (kind)
        {
            case Kind::otherCopy:               return "other-copy";
            case Kind::searchStopped:           return "search-stopped";
            case Kind::sandboxCannotSee:        return "sandbox-cannot-see";
            case Kind::sandboxDoesNotSearch:    return "sandbox-does-not-search";
            case Kind::sandboxOutOfReach:       return "sandbox-out-of-reach";
            case Kind::sandboxCannotLoad:       return "sandbox-cannot-load";
            case Kind::sandboxNotChecked:       return "sandbox-not-checked";
            case Kind::folderNotSearched:       break;
        }

        return "folder-not-searched";
    }

    juce::var toJson (const HostVisibility::Problem& problem, const HostSearchPaths& searchPaths)
    {
        using Kind = HostVisibility::Problem::Kind;
        const auto isCopy = problem.kind == Kind::otherCopy;
        auto* warning = new juce::DynamicObject();
        warning->setProperty ("format", Formats::get (problem.format).name);
        warning->setProperty ("kind", getKindWord (problem.kind));
        warning->setProperty ("path", problem.path.toRawString());

        if (SandboxVisibility::isAbout (problem))
        {
            warning->setProperty ("app", juce::String::fromUTF8 (problem.app.c_str()));
            warning->setProperty ("fix", stringOrNull (juce::String::fromUTF8 (problem.fix.c_str())));
        }
        else if (problem.kind == Kind::searchStopped)
            warning->setProperty ("reason", problem.reason);
        else if (isCopy)
            warning->setProperty ("version", stringOrNull (readStatus (problem.format, problem.path).getInstalledVersion()));
        else
            warning->setProperty ("variable", stringOrNull (HostSearchPaths::getVariable (problem.format)));

        warning->setProperty ("message", describe (problem, searchPaths));
        return juce::var (warning);
    }

    /** The warnings of a JSON document: folders hosts do not search or other copies, then the
        binaries this system cannot load. */
    juce::Array<juce::var> toJsonWarnings (const std::vector<HostVisibility::Problem>& folderProblems,
                                           const HostSearchPaths& searchPaths, const BinaryProblems& binaryProblems)
    {
        juce::Array<juce::var> warnings;

        for (const auto& problem : folderProblems)
            warnings.add (toJson (problem, searchPaths));

        warnings.addArray (toJson (binaryProblems, false));
        return warnings;
    }

    void writeStatusJson (std::ostream& out, const InstallerController& controller, const HostSearchPaths& searchPaths,
                          const std::vector<HostVisibility::Problem>& problems, const BinaryProblems& binaryProblems)
    {
        juce::Array<juce::var> formats;

        for (const auto& format : Formats::all())
        {
            const auto& state = controller.getState (format.index);
            const auto& bundle = state.bundle;
            const auto& setAside = state.setAsideBundle;
            const auto installed = setAside ? readStatus (format.index, *setAside) : state.status;
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("format", format.name);
            entry->setProperty ("state", setAside ? interruptedWord : InstallStatus::getWord (installed.getState()));
            entry->setProperty ("installedVersion", stringOrNull (installed.getInstalledVersion()));
            entry->setProperty ("installFolder", controller.getInstallFolders()[(size_t) format.index].toRawString());
            entry->setProperty ("bundle", bundle.toRawString());
            entry->setProperty ("setAsideBundle", pathOrNull (setAside));
            formats.add (juce::var (entry));
        }

        auto* document = makeDocument();
        document->setProperty ("formats", formats);
        document->setProperty ("warnings", toJsonWarnings (problems, searchPaths, binaryProblems));
        document->setProperty ("notes", toJson (binaryProblems, true));
        writeJson (out, document);
    }

    HostSearchPaths getSearchPaths (const InstallerController& controller)
    {
        return { controller.getEnvironment().home, controller.getEnvironment().variables };
    }

    int status (const CommandLineArguments& arguments, InstallerController& controller, std::ostream& out)
    {
        const auto searchPaths = getSearchPaths (controller);
        const auto problems = getFolderProblems (controller);
        const auto binaryProblems = checkBinaries (controller, arguments.formats);

        if (arguments.json)
            writeStatusJson (out, controller, searchPaths, problems, binaryProblems);
        else
            writeStatusLines (out, controller, searchPaths, problems, binaryProblems);

        return CommandLineMode::success;
    }

    //==============================================================================
    /** --check: a format that is installed but that hosts would not load, because this system
        cannot load its binary or hosts do not search its folder, fails the run. */
    int check (const CommandLineArguments& arguments, InstallerController& controller, std::ostream& out)
    {
        const auto searchPaths = getSearchPaths (controller);
        const auto binaryProblems = checkBinaries (controller, arguments.formats);
        std::vector<HostVisibility::Problem> folderProblems;
        juce::Array<juce::var> formats;
        auto allLoadable = true;

        for (const auto& problem : getFolderProblems (controller))
            if (std::find (arguments.formats.begin(), arguments.formats.end(), problem.format) != arguments.formats.end())
                folderProblems.push_back (problem);

        for (const auto index : arguments.formats)
        {
            const auto& state = controller.getState (index);
            const auto& setAside = state.setAsideBundle;
            const auto unsearched = std::any_of (folderProblems.begin(), folderProblems.end(), [index] (const auto& p)
                                                 { return p.format == index && p.kind == HostVisibility::Problem::Kind::folderNotSearched; });
            const auto& binary = binaryProblems[(size_t) index];
            const auto loadable = ! state.exists || (std::none_of (binary.begin(), binary.end(), decidesLoading) && ! unsearched);
            const auto word = setAside ? interruptedWord
                            : ! state.exists ? InstallStatus::getWord (InstallStatus::State::notInstalled)
                            : loadable ? "LOADABLE" : "NOT LOADABLE";
            allLoadable = allLoadable && loadable;

            if (arguments.json)
            {
                auto* entry = new juce::DynamicObject();
                entry->setProperty ("format", Formats::get (index).name);
                entry->setProperty ("bundle", state.bundle.toRawString());
                entry->setProperty ("state", word);
                entry->setProperty ("setAsideBundle", pathOrNull (setAside));
                formats.add (juce::var (entry));
            }
            else
            {
                writeLine (out, index, word, state.bundle.toRawString() + (setAside ? ": " + describeSetAside (*setAside) : juce::String()));
            }
        }

        if (arguments.json)
        {
            auto* document = makeDocument();
            document->setProperty ("loadable", allLoadable);
            document->setProperty ("formats", formats);
            document->setProperty ("warnings", toJsonWarnings (folderProblems, searchPaths, binaryProblems));
            document->setProperty ("notes", toJson (binaryProblems, true));
            writeJson (out, document);
        }
        else
        {
            writeWarnings (out, folderProblems, searchPaths, binaryProblems);
        }

        return allLoadable ? CommandLineMode::success : CommandLineMode::failure;
    }

    //==============================================================================
    juce::String getKindWord (BundleVerifier::Difference::Kind kind)
    {
        switch (kind)
        {
            case BundleVerifier::Difference::Kind::missing: return "missing";
            case BundleVerifier::Difference::Kind::changed: return "changed";
            case BundleVerifier::Difference::Kind::extra:   break;
        }

        return "extra";
    }

    juce::String getVerdict (const BundleVerifier::Report& report, const std::optional<FilePath>& setAside)
    {
        if (report.result.failed())   return "failed";
        if (! report.installed)       return setAside ? interruptedWord : InstallStatus::getWord (InstallStatus::State::notInstalled);
        return report.isIntact() ? "INTACT" : "DIFFERS";
    }

    /** "3 extra", or a lower bound where the search gave up: it must not read as a count. */
    juce::String describeExtraCount (const BundleVerifier::Report& report, int numExtra)
    {
        if (report.extraSearchStoppedAt.isEmpty())
            return juce::String (numExtra) + " extra";

        return "at least " + juce::String (numExtra) + " extra, stopped counting at " + report.extraSearchStoppedAt;
    }

    void writeVerifyLines (std::ostream& out, int format, const FilePath& bundle, const BundleVerifier::Report& report,
                           const std::optional<FilePath>& setAside)
    {
        std::map<BundleVerifier::Difference::Kind, int> counts;

        for (const auto& difference : report.differences)
        {
            ++counts[difference.kind];
            writeLine (out, format, getKindWord (difference.kind), difference.file.toRawString()
                         + (difference.reason.isNotEmpty() ? " (" + difference.reason + ")" : ""));
        }

        juce::String detail;

        if (report.result.failed())
            detail = ": " + report.result.getErrorMessage();
        else if (report.isIntact())
            detail = " (" + juce::String (report.numEntries) + (report.numEntries == 1 ? " entry)" : " entries)");
        else if (report.installed)
            detail = " (" + juce::String (counts[BundleVerifier::Difference::Kind::missing]) + " missing, "
                       + juce::String (counts[BundleVerifier::Difference::Kind::changed]) + " changed, "
                       + describeExtraCount (report, counts[BundleVerifier::Difference::Kind::extra]) + ")";
        else if (setAside)
            detail = ": " + describeSetAside (*setAside);

        writeLine (out, format, getVerdict (report, setAside), bundle.toRawString() + detail);
    }

    juce::var toJson (int format, const FilePath& bundle, const BundleVerifier::Report& report,
                      const std::optional<FilePath>& setAside)
    {
        juce::Array<juce::var> differences;

        for (const auto& difference : report.differences)
        {
            auto* item = new juce::DynamicObject();
            item->setProperty ("kind", getKindWord (difference.kind));
            item->setProperty ("path", difference.file.toRawString());
            item->setProperty ("reason", stringOrNull (difference.reason));
            differences.add (juce::var (item));
        }

        auto* entry = new juce::DynamicObject();
        entry->setProperty ("format", Formats::get (format).name);
        entry->setProperty ("bundle", bundle.toRawString());
        entry->setProperty ("state", getVerdict (report, setAside));
        entry->setProperty ("setAsideBundle", pathOrNull (setAside));
        entry->setProperty ("error", stringOrNull (report.result.getErrorMessage()));
        entry->setProperty ("entries", report.numEntries);
        entry->setProperty ("differences", differences);
        entry->setProperty ("extraSearchStoppedAt", stringOrNull (report.extraSearchStoppedAt));
        return juce::var (entry);
    }

    int verify (const CommandLineArguments& arguments, const InstallerController& controller, std::ostream& out, std::ostream& err)
    {
        auto allIntact = true;
        juce::Array<juce::var> formats;

        for (const auto index : arguments.formats)
        {
            const auto& format = Formats::get (index);
            const BundleVerifier verifier { controller.getInstallFolders()[(size_t) index], format.getBundleName() };
            const auto bundle = verifier.getBundle();

            err << "verifying " << format.name << " " << TerminalText::plain (bundle.toRawString()) << std::endl;
            const auto archive = Payload::archives()[(size_t) index];
            const auto report = verifier.verify (archive.data, archive.size);
            allIntact = allIntact && report.isIntact();

            const auto& setAside = controller.getState (index).setAsideBundle;

            if (arguments.json)
                formats.add (toJson (index, bundle, report, setAside));
            else
                writeVerifyLines (out, index, bundle, report, setAside);
        }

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
        out << "Usage: " << program << " --install|--uninstall [--system] [--json] [FORMAT...]\n"
            << "       " << program << " --status [--system] [--json]\n"
            << "       " << program << " --verify|--check [--system] [--json] [FORMAT...]\n"
            << "       " << program << " --help|--version\n"
            << "\n"
            << "Installs, removes and checks " << ProductInfo::productName << " " << ProductInfo::productVersion
            << " without the window. With no\n"
            << "arguments, or a first argument that is none of these options, the window opens.\n"
            << "\n"
            << "  --install [FORMAT...]    install or update the formats (all three when none is named);\n"
            << "                           a bundle already in place is left alone: \"unchanged\"\n"
            << "  --uninstall [FORMAT...]  remove the formats' bundles\n"
            << "  --status                 each format's state, version and bundle, then warnings\n"
            << "                           about folders hosts do not search, other copies,\n"
            << "                           binaries this system cannot load, and hosts installed\n"
            << "                           with Flatpak that cannot see, search or load the plug-in\n"
            << "  --verify [FORMAT...]     compare the installed files with the ones carried here\n"
            << "  --check [FORMAT...]      whether hosts would load the installed formats: their\n"
            << "                           folders are searched, and this system has the machine,\n"
            << "                           libraries and symbol versions their binaries need\n"
            << "  --json                   one JSON document instead of the lines; after --install or\n"
            << "                           --uninstall it says per format whether it \"changed\"\n"
            << "  --system                 for every account: in /usr/local/lib/vst3, /usr/lib/clap\n"
            << "                           and /usr/local/lib/lv2, without the settings file;\n"
            << "                           installing or removing needs root (sudo)\n"
            << "  --help                   this text\n"
            << "  --version                the installer's and the product's versions\n"
            << "\n"
            << "FORMAT is vst3, clap or lv2, in any case. The install folders are the window's:\n"
            << "~/.vst3, ~/.clap and ~/.lv2, or those in ~/Music/Quenmoor/PluginManagerSettings.txt.\n"
            << "\n"
            << "Paths keep every byte. In result lines a backslash, newline, return and tab\n"
            << "show as \\\\, \\n, \\r and \\t, other control characters and bytes that are not\n"
            << "UTF-8 as \\xHH. In JSON, control characters show as \\u00XX; a byte that is not\n"
            << "UTF-8 as U+FFFD, and the field then gains a twin named with \"Bytes\" appended\n"
            << "(\"path\", \"pathBytes\") holding the exact bytes in hex.\n"
            << "\n"
            << "Exit status: 0 when everything asked succeeded (--verify: all intact; --check:\n"
            << "every installed format loadable), 1 when a format failed (--verify: anything\n"
            << "differs; --check: an installed format is not) or the results could not be\n"
            << "written, 2 for an unknown option or format.\n";
    }

    // At most what keeps the files from being changed by other accounts.
    constexpr mode_t systemWideUmask = 022;

    int refuseWithoutRoot (const juce::StringArray& argumentList, const CommandLineArguments& arguments,
                           const CommandLineMode::Environment& environment, std::ostream& err)
    {
        juce::StringArray folders;

        for (const auto format : arguments.formats)
            folders.add (environment.systemFolders[(size_t) format].toRawString());

        err << program << ": --system " << (arguments.command == Command::install ? "installs" : "removes")
            << " for every account, in " << TerminalText::plain (folders.joinIntoString (", "))
            << ", which only root may change; run it with sudo: sudo " << program << " "
            << argumentList.joinIntoString (" ") << std::endl;
        return CommandLineMode::failure;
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
    const auto home = HomeFolder::ofProcess();
    Environment environment;
    environment.home = home.folder;
    environment.homeProblem = home.problem;
    environment.settingsFile = SettingsFile::fileIn (SettingsFile::folderIn (home.folder));
    environment.errIsTerminal = ::isatty (STDERR_FILENO) != 0;

    environment.variables = InstallerController::variablesOfProcess();
    environment.isRoot = ::geteuid() == 0;
    environment.systemFolders = InstallerController::systemFolders();

    return environment;
}

bool CommandLineMode::handles (const juce::StringArray& arguments)
{
    return CommandLineArguments::startsTerminalRun (arguments);
}

int CommandLineMode::run (const juce::StringArray& arguments, const Environment& environment,
                          std::ostream& out, std::ostream& err)
{
    const auto exitCode = perform (arguments, environment, out, err);

    // Results that never reached their reader (a full disk, say) are no success.
    if (! out.flush())
    {
        err << program << ": the results could not be written" << std::endl;
        return exitCode == success ? failure : exitCode;
    }

    return exitCode;
}

int CommandLineMode::perform (const juce::StringArray& argumentList, const Environment& environment,
                              std::ostream& out, std::ostream& err)
{
    const auto arguments = CommandLineArguments::parse (argumentList);

    if (! arguments.isValid())
    {
        err << program << ": " << arguments.error << "\n"
            << "Try '" << program << " --help'." << std::endl;
        return usageError;
    }

    switch (arguments.command)
    {
        case Command::help:      writeHelp (out);    return success;
        case Command::version:   writeVersion (out); return success;
        case Command::status:
        case Command::verify:
        case Command::check:
        case Command::install:
        case Command::uninstall: break;
    }

    // The rest works in the home folder: refused rather than guessed when HOME is unusable.
    if (environment.homeProblem.isNotEmpty())
    {
        err << program << ": " << environment.homeProblem << std::endl;
        return failure;
    }

    if (arguments.systemWide && arguments.changesBundles() && ! environment.isRoot)
        return refuseWithoutRoot (argumentList, arguments, environment, err);

    // Only reads: a terminal run creates no settings file and no folder it does not install into.
    InstallerController::Environment controllerEnvironment { environment.home, environment.settingsFile, environment.variables, {} };

    if (arguments.systemWide)
        controllerEnvironment.everyAccountFolders = environment.systemFolders;

    InstallerController controller { std::move (controllerEnvironment) };
    reportIgnoredSettings (controller, err);

    if (arguments.command == Command::status)
        return status (arguments, controller, out);

    if (arguments.command == Command::verify)
        return verify (arguments, controller, out, err);

    if (arguments.command == Command::check)
        return check (arguments, controller, out);

    // What is installed for every account must be readable by every account, whatever umask
    // the administrator's shell has.
    const auto previousUmask = arguments.systemWide ? std::optional<mode_t> (::umask (0)) : std::nullopt;

    if (previousUmask.has_value())
        ::umask (*previousUmask & systemWideUmask);

    const auto exitCode = installOrUninstall (arguments, controller, environment.errIsTerminal, out, err);

    if (previousUmask.has_value())
        ::umask (*previousUmask);

    return exitCode;
}
