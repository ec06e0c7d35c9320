/*
 * Runs the installer's terminal commands. perform parses the arguments and answers --help and
 * --version at once. It refuses when the home folder is unusable, or when --system would change
 * bundles without root. Otherwise it builds an InstallerController over the user's or every
 * account's folders and hands it to one command function. Each command reads or runs through that
 * controller, says on err what it is doing, and writes its results to out through ReportText or
 * ReportJson. run wraps perform so that results which could not be flushed to out turn a success
 * into a failure. For install and uninstall under --system, the process umask is narrowed for the
 * run and restored afterwards.
 */
#include "terminal/CommandLineMode.h"

#include "ProductInfo.h"
#include "ProjectInfo.h"
#include "controller/InstallerController.h"
#include "terminal/CommandLineArguments.h"
#include "terminal/ReportJson.h"
#include "terminal/ReportText.h"
#include "terminal/TerminalText.h"

#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using Command = CommandLineArguments::Command;

    // Every message on err starts with this name and a colon; the help text and the sudo hint
    // print it as the command to type.
    const char* const program = ProjectInfo::projectName;

    //==============================================================================
    /** Names each setting that cannot be used on `err`, with the folder used instead: a silent
        fall-back would install where the user did not ask. */
    void reportIgnoredSettings (const InstallerController& controller, std::ostream& err)
    {
        // Only reports what the controller has already resolved about the settings file; nothing
        // here reads the file again.
        const auto& resolution = controller.getFolderResolution();
        const auto fileName = TerminalText::plain (controller.getEnvironment().settingsFile.toRawString());

        if (resolution.unreadable)
            err << program << ": the settings file " << fileName << " cannot be read; using the default folders" << std::endl;

        // Each ignored entry is named by its settings key, looked up by format index, and followed
        // by the folder actually used for that format, so the user sees both what was refused and
        // where the bundle goes instead.
        for (const auto& ignored : resolution.ignored)
            err << program << ": " << SettingsFile::keys[(size_t) ignored.format] << " in " << fileName
                << " is ignored, as it is not an absolute path (" << TerminalText::plain (ignored.path) << "); using "
                << TerminalText::plain (controller.getInstallFolders()[(size_t) ignored.format].toRawString()) << std::endl;
    }

    //==============================================================================
    /** While the run goes, one line on a terminal that rewrites itself: "installing 42%". */
    class ProgressLine final
    {
    public:
        // onTerminal tells whether standard error is a terminal; when it is not, update and finish
        // write nothing, so logs and pipes get no carriage returns.
        ProgressLine (const InstallerController& c, std::ostream& e, bool onTerminal)
            : controller (c), err (e), shown (onTerminal) {}

        void update()
        {
            if (! shown)
                return;

            // Padded over a longer text written before; the cursor goes back to the line's start.
            const auto text = juce::String (program) + ": " + controller.describeProgress().toLowerCase();
            // Example: if the last text had 23 characters and the new one has 18, the new one is
            // padded to 23 so the old text's last characters are blanked.
            err << "\r" << text.paddedRight (' ', juce::jmax (text.length(), lastLength)) << std::flush;
            // Remembered so that the next, possibly shorter, text can cover this one.
            lastLength = text.length();
        }

        void finish()
        {
            // Closes the rewritten line only if something was drawn, so later messages start on a
            // line of their own and nothing extra is written off a terminal.
            if (shown && lastLength > 0)
                err << std::endl;
        }

    private:
        const InstallerController& controller;
        std::ostream& err;
        bool shown;
        int lastLength = 0;
    };

    // Announces each format's target folder on err, runs one install or uninstall over all
    // requested formats, then reports each outcome on out; returns failure when any outcome
    // failed, success otherwise.
    int installOrUninstall (const CommandLineArguments& arguments, InstallerController& controller,
                            bool errIsTerminal, std::ostream& out, std::ostream& err)
    {
        const auto installing = arguments.command == Command::install;
        const auto& folders = controller.getInstallFolders();
        auto exitCode = CommandLineMode::success;

        for (const auto format : arguments.formats)
        {
            const auto name = juce::String (Formats::get (format).name);

            // Announced before the run starts, so the folder is shown even when the run then
            // fails; the version printed is the product's carried one.
            err << (installing ? "installing " + name + " " + ProductInfo::productVersion + " into "
                               : "removing " + name + " from ")
                << TerminalText::plain (folders[(size_t) format].toRawString()) << std::endl;
        }

        // One run for all formats, as the window makes it: they unpack side by side.
        controller.startRun (arguments.formats, installing ? InstallRun::Mode::install : InstallRun::Mode::uninstall);
        ProgressLine progressLine { controller, err, errIsTerminal };
        // The lambda is the only progress hook: each call redraws the line from the controller's
        // current description.
        controller.waitForRun ([&progressLine] { progressLine.update(); });
        // The outcomes and bundle states read below are taken only after this call.
        controller.collectRun();
        // One last redraw shows the final state before finish closes the line.
        progressLine.update();
        progressLine.finish();

        std::vector<std::pair<InstallRun::Outcome, FilePath>> results;

        for (const auto& outcome : controller.getOutcomes())
        {
            if (outcome.result.failed())
                exitCode = CommandLineMode::failure;

            // Each outcome is paired with its format's bundle path as the controller holds it
            // after the run, which is what both writers print.
            results.emplace_back (outcome, controller.getState (outcome.format).bundle);
        }

        // The exit code does not depend on the writer chosen: JSON and text get the same results.
        if (arguments.json)
            ReportJson::writeRun (out, results, controller.getRunMode());
        else
            ReportText::writeRun (out, results, controller.getRunMode());

        return exitCode;
    }

    //==============================================================================
    /** The reports of the formats asked for, read now. */
    std::vector<FormatReport> readReports (InstallerController& controller, const std::vector<int>& formats)
    {
        std::vector<FormatReport> reports;

        // Each refresh reads the format's state anew; the reports keep the order of the formats
        // argument.
        for (const auto format : formats)
            reports.push_back (controller.refresh (format));

        return reports;
    }

    int status (const CommandLineArguments& arguments, InstallerController& controller, std::ostream& out)
    {
        const auto reports = readReports (controller, arguments.formats);

        if (arguments.json)
            ReportJson::writeStatus (out, reports);
        else
            ReportText::writeStatus (out, reports);

        // --status never fails on what it finds; only a failed write, caught in run, changes its
        // exit code.
        return CommandLineMode::success;
    }

    /** --check: a format that is installed but that hosts would not load, because this system
        cannot load its binary or hosts do not search its folder, fails the run. */
    int check (const CommandLineArguments& arguments, InstallerController& controller, std::ostream& out)
    {
        const auto reports = readReports (controller, arguments.formats);

        if (arguments.json)
            ReportJson::writeCheck (out, reports);
        else
            ReportText::writeCheck (out, reports);

        // An empty report list counts as all loadable, though parse fills in every format when
        // none is named.
        const auto allLoadable = std::all_of (reports.begin(), reports.end(), [] (const auto& r) { return r.isLoadable(); });
        return allLoadable ? CommandLineMode::success : CommandLineMode::failure;
    }

    int verify (const CommandLineArguments& arguments, InstallerController& controller, std::ostream& out, std::ostream& err)
    {
        std::vector<std::pair<FormatReport, BundleVerifier::Report>> results;
        auto allIntact = true;

        // allIntact turns false at the first bundle that is not intact and stays false, but every
        // requested format is still verified.
        for (const auto format : arguments.formats)
        {
            const auto& state = controller.refresh (format, false);
            err << "verifying " << Formats::get (format).name << " " << TerminalText::plain (state.bundle.toRawString()) << std::endl;
            results.emplace_back (state, controller.verify (format));
            allIntact = allIntact && results.back().second.isIntact();

            // In text mode each format's lines are written as soon as it is verified, so they
            // appear as the run goes; JSON needs every result for its one document and waits for
            // the loop to end.
            if (! arguments.json)
                ReportText::writeVerify (out, results.back().first, results.back().second);
        }

        if (arguments.json)
            ReportJson::writeVerify (out, results);

        return allIntact ? CommandLineMode::success : CommandLineMode::failure;
    }

    //==============================================================================
    void writeHelp (std::ostream& out)
    {
        // The help text states the defaults, exit codes and escaping rules; keep it in step with
        // ExitCode, CommandLineArguments and the writers when any of them changes.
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

    // Lists the system folders of the requested formats and repeats the given arguments, joined by
    // single spaces, after "sudo" so the user can rerun them. It always returns failure, and
    // nothing is touched.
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
        // Two lines: the installer's own version, then the version of the product it carries.
        out << program << " " << ProjectInfo::versionString << "\n"
            << ProductInfo::productName << " " << ProductInfo::productVersion << "\n";
    }
}

//==============================================================================
CommandLineMode::Environment CommandLineMode::Environment::fromProcess()
{
    // homeOfProcess gives both a folder and, when the folder cannot be used, a problem text; the
    // problem is kept so that perform can refuse the commands that need the home folder.
    const auto home = InstallerController::homeOfProcess();
    const auto user = InstallerController::Environment::ofUser (home.folder);
    Environment environment;
    environment.home = user.home;
    environment.homeProblem = home.problem;
    environment.settingsFile = user.settingsFile;
    // Decides whether ProgressLine draws: with standard error redirected, isatty returns 0 and no
    // progress is written.
    environment.errIsTerminal = ::isatty (STDERR_FILENO) != 0;

    environment.variables = user.variables;
    // Tests the effective user id, so a run under sudo counts as root.
    environment.isRoot = ::geteuid() == 0;
    environment.systemFolders = InstallerController::systemFolders();

    return environment;
}

bool CommandLineMode::handles (const juce::StringArray& arguments)
{
    // Only the arguments' start decides; see startsTerminalRun.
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
        // A success becomes failure; a failure or usage error keeps its own code, so 2 stays 2.
        return exitCode == success ? failure : exitCode;
    }

    return exitCode;
}

int CommandLineMode::perform (const juce::StringArray& argumentList, const Environment& environment,
                              std::ostream& out, std::ostream& err)
{
    // parse checks every argument, not just the first that handles looked at, and fills in all
    // formats when none is named.
    const auto arguments = CommandLineArguments::parse (argumentList);

    if (! arguments.isValid())
    {
        // Usage errors go to err with a hint and exit with 2 before anything is read from disk.
        err << program << ": " << arguments.error << "\n"
            << "Try '" << program << " --help'." << std::endl;
        return usageError;
    }

    switch (arguments.command)
    {
        // --help and --version are answered before the home folder check, so they work even when
        // HOME is unusable.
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

    // Only install and uninstall need root under --system; --status, --verify and --check may look
    // at the system folders as any user.
    if (arguments.systemWide && arguments.changesBundles() && ! environment.isRoot)
        return refuseWithoutRoot (argumentList, arguments, environment, err);

    // Only reads: a terminal run creates no settings file and no folder it does not install into.
    InstallerController::Environment controllerEnvironment { environment.home, environment.settingsFile, environment.variables, {} };

    // With --system the controller works in the system folders; otherwise everyAccountFolders
    // stays empty.
    if (arguments.systemWide)
        controllerEnvironment.everyAccountFolders = environment.systemFolders;

    InstallerController controller { std::move (controllerEnvironment) };
    // Settings problems are reported before every command, including those that only read.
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

    // A umask can only be read by setting it, so umask(0) above returns the old value; here it is
    // narrowed to its bits within 022. Example: a shell umask of 077 becomes 022, so installed
    // files come out readable by every account; 002 stays 002.
    if (previousUmask.has_value())
        ::umask (*previousUmask & systemWideUmask);

    const auto exitCode = installOrUninstall (arguments, controller, environment.errIsTerminal, out, err);

    // Restored after the run whatever its exit code, so nothing later in the process sees the
    // narrowed umask.
    if (previousUmask.has_value())
        ::umask (*previousUmask);

    return exitCode;
}
