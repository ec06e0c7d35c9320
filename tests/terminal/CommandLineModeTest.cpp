/*
 * Tests the terminal mode. This covers CommandLineArguments turning arguments into one command
 * with its formats and flags, HomeFolder choosing a home from HOME, and CommandLineMode::run
 * driven with an Environment that the fixture builds and that tests change between runs. Each
 * run's exit code and both output streams are captured in a Run, and lines are compared with the
 * home shown as "~". The exit codes seen are 0 for success, 1 when a format fails or a check finds
 * a problem, and 2 for a usage error. The cases cover install, uninstall, status, verify and check
 * in text and JSON, folders from the settings file, system-wide runs, warnings about host search
 * paths, locks, interrupted installs and the escaping of names in output.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "terminal/CommandLineArguments.h"
#include "terminal/CommandLineMode.h"
#include "install/BundleLock.h"
#include "install/Formats.h"
#include "install/StagingArea.h"
#include "ElfFixtures.h"
#include "install/HomeFolder.h"
#include "TemporaryFolder.h"

#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
    using Command = CommandLineArguments::Command;

    // Splits on single spaces with no quoting, so no argument in these tests can contain a space.
    juce::StringArray split (const char* arguments)
    {
        return juce::StringArray::fromTokens (arguments, " ", "");
    }

    // Splits on '\n' only: a final newline adds no empty line, and a '\r' stays inside its line,
    // which the progress test relies on.
    std::vector<std::string> lines (const std::string& text)
    {
        std::vector<std::string> result;
        std::istringstream in (text);

        for (std::string line; std::getline (in, line);)
            result.push_back (line);

        return result;
    }

    // XOR with 0x01 changes the lowest bit, so the byte always differs from before and the file
    // keeps its size.
    void flipOneByte (const juce::File& file, size_t position)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));
        ASSERT_LT (position, data.getSize());
        data[position] ^= 0x01;
        ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
    }

    /** Sets the umask for a test's duration. */
    struct ScopedUmaskForTest
    {
        // umask sets the new mask and returns the previous one, which the destructor puts back.
        explicit ScopedUmaskForTest (mode_t mask) : previous (::umask (mask)) {}
        ~ScopedUmaskForTest()  { ::umask (previous); }
        const mode_t previous;
    };

    //==============================================================================
    class CommandLineModeTest : public ::testing::Test
    {
    protected:
        // What a single run left behind: its exit code and everything written to standard output
        // and standard error.
        struct Run
        {
            int exitCode;
            std::string out, err;
        };

        // Runs the terminal mode in this process with the fixture's current environment, so a
        // field changed between runs applies from the next run on.
        Run run (const char* arguments) const
        {
            std::ostringstream out, err;
            const auto exitCode = CommandLineMode::run (split (arguments), environment, out, err);
            return { exitCode, out.str(), err.str() };
        }

        /** The path with the temporary home shown as "~". */
        std::string shown (const juce::File& file) const
        {
            // For example, home/.vst3/x gives "~/.vst3/x"; only meaningful for files below the
            // home.
            return ("~/" + file.getRelativePathFrom (home)).toStdString();
        }

        /** The output's lines with the temporary home shown as "~". */
        std::vector<std::string> outputLines (const Run& r) const
        {
            // Replaces every occurrence of the home's full path with "~" before splitting, so
            // lines compare the same in any temporary folder; paths outside the home stay whole.
            return lines (juce::String (r.out).replace (home.getFullPathName(), "~").toStdString());
        }

        // Creates the settings folder and writes the three keys. Values go in unescaped, so a
        // caller can pass an XML reference such as "&#10;", or an empty string for a key with no
        // value.
        void writeSettings (const juce::String& vst3, const juce::String& clap, const juce::String& lv2) const
        {
            ASSERT_TRUE (environment.settingsFile.toFile().getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (environment.settingsFile.toFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                                    "<Plugin_Manager_Settings VST3_Path=\"" + vst3
                                                                    + "\" CLAP_Path=\"" + clap + "\" LV2_Path=\"" + lv2 + "\"/>\n"));
        }

        // Owns the temporary folder for the whole lifetime of the fixture.
        const TemporaryFolder temp { "qm_cli_test" };
        // The home is not created here, so a test can check afterwards that a run made nothing.
        const juce::File home = temp.folder.getChildFile ("home");
        // The home and the settings file path are fixed here. The other fields keep their defaults
        // until a test sets homeProblem, systemFolders, isRoot, errIsTerminal or variables.
        CommandLineMode::Environment environment { home, home.getChildFile ("Music/Quenmoor/PluginManagerSettings.txt"), {}, {} };
    };

    //==============================================================================
    TEST (CommandLineArguments, StartsATerminalRunOnlyForItsOwnOptions)
    {
        // A terminal run starts only when every argument is one of the terminal's own options,
        // spelt exactly. No arguments, one unknown option, a format with no command, a single dash
        // or a different letter case all leave the arguments to the window.
        const std::vector<std::pair<const char*, bool>> cases {
            { "",                 false },
            { "--status",         true },
            { "--json --status",  true },
            { "--install vst3",   true },
            { "--help",           true },
            { "--version",        true },
            { "--bogus --status", false },    // other arguments stay the window's, which ignores them
            { "vst3",             false },
            { "-status",          false },
            { "--Status",         false },
        };

        for (const auto& [arguments, terminal] : cases)
            EXPECT_EQ (CommandLineArguments::startsTerminalRun (split (arguments)), terminal) << arguments;
    }

    TEST (CommandLineArguments, ReadsOneCommandItsFormatsAndJson)
    {
        struct Case
        {
            const char* arguments;
            Command command;
            std::vector<int> formats;
            bool json;
        };

        // The order of Formats: when no format is named, a command applies to all three in this
        // order.
        const std::vector<int> all { Formats::vst3, Formats::clap, Formats::lv2 };

        // Format names match in any letter case, a repeated one counts once, and the result
        // follows the fixed VST3, CLAP, LV2 order rather than the order typed, so "LV2 vst3 lv2"
        // gives VST3 then LV2. --json and --system may stand before or after the command.
        const std::vector<Case> cases {
            { "--install",                  Command::install,   all, false },
            { "--install LV2 vst3 lv2",     Command::install,   { Formats::vst3, Formats::lv2 }, false },
            { "--uninstall Clap",           Command::uninstall, { Formats::clap }, false },
            { "--verify --json clap",       Command::verify,    { Formats::clap }, true },
            { "--check lv2 --json",         Command::check,     { Formats::lv2 }, true },
            { "--json --status",            Command::status,    all, true },
            { "--system --install clap",    Command::install,   { Formats::clap }, false },
            { "--help",                     Command::help,      all, false },
            { "--version",                  Command::version,   all, false },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.arguments);
            const auto parsed = CommandLineArguments::parse (split (c.arguments));

            ASSERT_TRUE (parsed.isValid()) << parsed.error;
            // systemWide is true exactly when --system was given.
            EXPECT_EQ (parsed.systemWide, juce::String (c.arguments).contains ("--system"));
            EXPECT_EQ (parsed.command, c.command);
            EXPECT_EQ (parsed.formats, c.formats);
            EXPECT_EQ (parsed.json, c.json);
        }
    }

    TEST (CommandLineArguments, SaysWhatIsWrongWithArgumentsThatMakeNoCommand)
    {
        // Each error text is compared whole, because it is exactly what the user sees after a
        // usage error.
        const std::vector<std::pair<const char*, const char*>> cases {
            { "--install aax",          "unknown format 'aax' (formats are vst3, clap and lv2)" },
            { "--status --bogus",       "unknown option '--bogus'" },
            { "--verify -v",            "unknown option '-v'" },
            { "--install --uninstall",  "only one of --install, --uninstall, --status, --verify, --check, --help and --version at a time" },
            { "--status vst3",          "formats go with --install, --uninstall, --verify and --check only" },
            { "--json",                 "--json goes with --install, --uninstall, --status, --verify or --check" },
            { "--json --version",       "--json goes with --install, --uninstall, --status, --verify or --check" },
            { "--system",               "--system goes with --install, --uninstall, --status, --verify or --check" },
            { "--help --system",        "--system goes with --install, --uninstall, --status, --verify or --check" },
        };

        for (const auto& [arguments, error] : cases)
            EXPECT_EQ (CommandLineArguments::parse (split (arguments)).error, error) << arguments;
    }

    TEST (CommandLineArguments, EchoesTheBytesTheUserTyped)
    {
        // Printable text, UTF-8 included, is echoed as typed. Bytes that are not valid UTF-8, and
        // control characters even when validly encoded, each come back as a backslash, x and two
        // uppercase hex digits, so no control byte reaches the output.
        const std::vector<std::pair<const char*, std::string>> cases {
            { "v\xC3\xBCst3",  "unknown format 'v\xC3\xBCst3' (formats are vst3, clap and lv2)" },  // UTF-8
            { "v\xFCst3",      "unknown format 'v\\xFCst3' (formats are vst3, clap and lv2)" },     // not UTF-8
            { "v\x1b[2Jst3",   "unknown format 'v\\x1B[2Jst3' (formats are vst3, clap and lv2)" },  // a control character
            { "v\xC2\x9Bst3", "unknown format 'v\\xC2\\x9Bst3' (formats are vst3, clap and lv2)" }, // C1 control, as UTF-8
            { "v\x7F\xFC",    "unknown format 'v\\x7F\\xFC' (formats are vst3, clap and lv2)" },
        };

        for (const auto& [format, error] : cases)
        {
            // argv as the program receives it, with the program name first; fromProgramArguments
            // keeps each argument's bytes.
            const char* const argv[] { "qm_installer", "--install", format };
            const auto arguments = CommandLineArguments::fromProgramArguments (3, argv);

            EXPECT_EQ (CommandLineArguments::parse (arguments).error.toStdString(), error);
        }
    }

    TEST (HomeFolder, TakesAnAbsoluteHomeOrTheAccountsAndRefusesAnyOther)
    {
        const FilePath account ("/home/account");

        struct Case
        {
            const char* variable;
            FilePath accountHome;
            FilePath folder;
            std::string problem;   // the start of it
        };

        // A set, absolute HOME wins, with any trailing slash dropped, and an unset HOME falls back
        // to the account's home. Empty or relative values are refused, and the message about an
        // empty HOME names the account's home only when there is one. Names that are not valid
        // UTF-8 are kept byte for byte, including in the last part.
        const std::vector<Case> cases {
            { "/home/set",  account,      FilePath ("/home/set"), "" },
            { nullptr,      account,      account,                "" },
            // Bytes that are not UTF-8 are a name like any other, the last part too.
            { "/home/u/p/\x80",           account, FilePath ("/home/u/p/\x80"), "" },
            { "/home/u/a\xf8\x88\x80\x80\x80" "b/", account, FilePath ("/home/u/a\xf8\x88\x80\x80\x80" "b"), "" },
            { "",           account,      {}, "HOME is set but empty, so there is no home folder to install into. "
                                              "Set HOME to your home folder, or unset it to use this account's (/home/account)." },
            { "Music",      account,      {}, "HOME is 'Music', which is not an absolute path," },
            { "~/x",        account,      {}, "HOME is '~/x', which is not an absolute path," },
            { "",           FilePath(),   {}, "HOME is set but empty, so there is no home folder to install into. "
                                              "Set HOME to your home folder." },
            { nullptr,      FilePath(),   {}, "HOME is not set and this account has no home folder" },
            { "x\xff",      account,      {}, "HOME is 'x\xef\xbf\xbd', which is not an absolute path," },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.variable != nullptr ? c.variable : "(unset)");
            const auto home = HomeFolder::from (c.variable, c.accountHome);

            EXPECT_EQ (home.isValid(), c.problem.empty());
            // Only the start of the problem is compared. With an empty expectation this always
            // holds, and the line before it checks validity.
            EXPECT_EQ (home.problem.toStdString().substr (0, c.problem.size()), c.problem);

            if (home.isValid())
            {
                EXPECT_EQ (home.folder, c.folder);
            }
        }
    }

    //==============================================================================
    TEST_F (CommandLineModeTest, AUsageErrorExitsWithTwoAndDoesNothing)
    {
        // A usage error exits with 2, prints nothing to standard output and points to the help on
        // standard error.
        for (const auto* arguments : { "--install aax", "--status --bogus", "--json" })
        {
            const auto r = run (arguments);

            EXPECT_EQ (r.exitCode, 2) << arguments;
            EXPECT_EQ (r.out, "") << arguments;
            EXPECT_NE (r.err.find ("Try 'qm_installer --help'."), std::string::npos) << r.err;
        }

        // No run created the home, since a usage error stops before anything is made.
        EXPECT_FALSE (home.exists());
    }

    TEST_F (CommandLineModeTest, WithoutAUsableHomeOnlyHelpAndVersionRun)
    {
        // With a home problem set, each command that needs the home exits with 1 and prints only
        // the problem, prefixed by the program name.
        environment.homeProblem = "HOME is set but empty.";

        for (const auto* arguments : { "--install lv2", "--uninstall", "--status", "--verify" })
        {
            const auto r = run (arguments);

            EXPECT_EQ (r.exitCode, 1) << arguments;
            EXPECT_EQ (r.out, "") << arguments;
            EXPECT_EQ (r.err, "qm_installer: HOME is set but empty.\n") << arguments;
        }

        EXPECT_FALSE (home.exists());
        EXPECT_EQ (run ("--help").exitCode, 0);
        EXPECT_EQ (run ("--version").exitCode, 0);
    }

    TEST_F (CommandLineModeTest, HelpAndVersionExitWithZero)
    {
        // The help lists the --verify form together with its optional formats.
        const auto help = run ("--help");
        EXPECT_EQ (help.exitCode, 0);
        EXPECT_NE (help.out.find ("--verify [FORMAT...]"), std::string::npos);

        const auto version = run ("--version");
        EXPECT_EQ (version.exitCode, 0);
        // The version output is two lines: the program's version, then the bundle's.
        EXPECT_EQ (version.out, "qm_installer 1.3.0\nQM-505 1.0.0\n");
    }

    TEST_F (CommandLineModeTest, InstallsAndRemovesWithOneLinePerFormat)
    {
        // Columns are the format name padded to six characters, then the state padded to fifteen
        // ("installed" plus six spaces), then the bundle path with the home shown as "~".
        const auto installed = run ("--install");
        EXPECT_EQ (installed.exitCode, 0) << installed.err;
        EXPECT_EQ (outputLines (installed), (std::vector<std::string> {
            "VST3  installed      ~/.vst3/QM-505.vst3",
            "CLAP  installed      ~/.clap/QM-505.clap",
            "LV2   installed      ~/.lv2/QM-505.lv2" }));
        // Progress messages, which name the version and the folder, go to standard error, so
        // standard output holds only the result lines.
        EXPECT_NE (installed.err.find ("installing CLAP 1.0.0 into " + home.getChildFile (".clap").getFullPathName().toStdString()),
                   std::string::npos);

        // getDefaultFolder gives each format's folder for this home, and getBundleName gives the
        // bundle inside it.
        for (const auto& format : Formats::all())
            EXPECT_TRUE (format.getDefaultFolder (home).toFile().getChildFile (format.getBundleName()).exists()) << format.name;

        const auto removed = run ("--uninstall vst3");
        EXPECT_EQ (removed.exitCode, 0);
        EXPECT_EQ (outputLines (removed), std::vector<std::string> { "VST3  removed        ~/.vst3/QM-505.vst3" });
        EXPECT_FALSE (home.getChildFile (".vst3/QM-505.vst3").exists());

        // Removing what is not there is not an error: the state is absent and the exit code is 0.
        const auto again = run ("--uninstall vst3");
        EXPECT_EQ (again.exitCode, 0);
        EXPECT_EQ (outputLines (again), std::vector<std::string> { "VST3  absent         ~/.vst3/QM-505.vst3 (nothing to remove)" });
    }

    TEST_F (CommandLineModeTest, ASecondInstallSaysUnchangedAndJsonSaysWhatChanged)
    {
        // CLAP is installed first, so the next full install finds it in place, writes nothing and
        // reports it unchanged.
        ASSERT_EQ (run ("--install clap").exitCode, 0);

        const auto again = run ("--install");
        EXPECT_EQ (again.exitCode, 0) << again.err;
        EXPECT_EQ (outputLines (again), (std::vector<std::string> {
            "VST3  installed      ~/.vst3/QM-505.vst3",
            "CLAP  unchanged      ~/.clap/QM-505.clap (already in place; nothing written)",
            "LV2   installed      ~/.lv2/QM-505.lv2" }));

        // A file of the bundle altered: that format is written again, the others are not.
        ASSERT_TRUE (home.getChildFile (".lv2/QM-505.lv2/notes.txt").create().wasOk());
        // After a file was added inside the LV2 bundle, only LV2 is installed again. In the JSON,
        // result and changed say this for each format, and error is absent for a format that
        // succeeded.
        const auto r = run ("--install --json");
        EXPECT_EQ (r.exitCode, 0) << r.err;
        const auto json = juce::JSON::parse (juce::String (r.out));
        ASSERT_TRUE (json.isObject()) << r.out;
        EXPECT_TRUE ((bool) json["succeeded"]);
        ASSERT_EQ (json["formats"].size(), 3);

        // Per format in Formats order: VST3 and CLAP unchanged, LV2 installed and changed.
        const std::vector<std::pair<const char*, bool>> expected { { "unchanged", false }, { "unchanged", false }, { "installed", true } };

        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (json["formats"][i]["format"].toString(), Formats::get (i).name);
            EXPECT_EQ (json["formats"][i]["result"].toString(), expected[(size_t) i].first);
            EXPECT_EQ ((bool) json["formats"][i]["changed"], expected[(size_t) i].second);
            EXPECT_TRUE (json["formats"][i]["error"].isVoid());
        }

        const auto removed = juce::JSON::parse (juce::String (run ("--uninstall --json vst3").out));
        EXPECT_EQ (removed["formats"][0]["result"].toString(), "removed");
        EXPECT_TRUE ((bool) removed["formats"][0]["changed"]);
        const auto absent = juce::JSON::parse (juce::String (run ("--uninstall --json vst3").out));
        EXPECT_EQ (absent["formats"][0]["result"].toString(), "absent");
        EXPECT_FALSE ((bool) absent["formats"][0]["changed"]);

        // A failed format changed nothing, and the document says the run failed.
        ASSERT_TRUE (home.getChildFile (".vst3").deleteRecursively());
        // A plain file now stands where the VST3 folder goes.
        ASSERT_TRUE (home.getChildFile (".vst3").create().wasOk());
        const auto failed = run ("--install --json vst3");
        EXPECT_EQ (failed.exitCode, 1);
        const auto failedJson = juce::JSON::parse (juce::String (failed.out));
        EXPECT_FALSE ((bool) failedJson["succeeded"]);
        EXPECT_EQ (failedJson["formats"][0]["result"].toString(), "failed");
        EXPECT_FALSE ((bool) failedJson["formats"][0]["changed"]);
        // The failed format reports changed as false, a result of failed and its reason, and
        // succeeded is false for the whole run.
        EXPECT_EQ (failedJson["formats"][0]["error"].toString(), "the install folder path is a file");
    }

    TEST_F (CommandLineModeTest, SystemWideRunsUseTheSystemFoldersNeverTheSettingsAndNeedRootToChangeThem)
    {
        // The system folders lie outside the home. The settings file names other folders inside
        // the home, which a system-wide run must not use.
        const auto system = temp.folder.getChildFile ("system");
        environment.systemFolders = { system.getChildFile ("vst3"), system.getChildFile ("clap"), system.getChildFile ("lv2") };
        writeSettings (home.getChildFile ("mine/vst3").getFullPathName(), home.getChildFile ("mine/clap").getFullPathName(),
                       home.getChildFile ("mine/lv2").getFullPathName());
        // The text and modification time are kept to check later that the settings file was
        // neither used nor touched.
        const auto settings = environment.settingsFile.toFile();
        const auto settingsText = settings.loadFileAsString();
        const auto settingsTime = settings.getLastModificationTime();

        // An ordinary user is turned away before anything is made, and told how to do it.
        environment.isRoot = false;
        // Without root, the run is refused before anything is made. The message names only the
        // folders of the formats asked for, and repeats the full command with sudo in front.
        const auto refused = run ("--install --system vst3 lv2");
        EXPECT_EQ (refused.exitCode, 1);
        EXPECT_EQ (refused.out, "");
        EXPECT_EQ (refused.err, "qm_installer: --system installs for every account, in " + system.getFullPathName().toStdString() + "/vst3, "
                                  + system.getFullPathName().toStdString() + "/lv2, which only root may change; run it with sudo: "
                                  "sudo qm_installer --install --system vst3 lv2\n");
        // An uninstall is refused the same way, with its own wording.
        EXPECT_NE (run ("--uninstall --system").err.find ("--system removes for every account"), std::string::npos);
        EXPECT_FALSE (system.exists());

        // Looking needs no root.
        const auto looked = run ("--status --system");
        // --status --system only looks, so it runs without root and shows the system folders.
        EXPECT_EQ (looked.exitCode, 0) << looked.err;
        EXPECT_NE (looked.out.find ("CLAP  NOT INSTALLED  -         " + system.getChildFile ("clap/QM-505.clap").getFullPathName().toStdString()),
                   std::string::npos) << looked.out;

        // As root and under an umask of 077, the install still leaves the bundle readable by every
        // account, with mode 0755.
        environment.isRoot = true;
        const ScopedUmaskForTest strict { 077 };
        const auto installed = run ("--install --system");
        EXPECT_EQ (installed.exitCode, 0) << installed.err;
        EXPECT_EQ (lines (installed.out).size(), 3u);
        EXPECT_NE (installed.out.find ("VST3  installed      " + system.getChildFile ("vst3/QM-505.vst3").getFullPathName().toStdString()),
                   std::string::npos) << installed.out;
        EXPECT_FALSE (home.getChildFile ("mine").exists());
        EXPECT_EQ (settings.loadFileAsString(), settingsText);
        EXPECT_EQ (settings.getLastModificationTime(), settingsTime);

        // Readable by every account under the administrator's strict umask, which is put back.
        struct stat info {};
        ASSERT_EQ (::stat (system.getChildFile ("clap/QM-505.clap").getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 07777, 0755u);
        // The mask in force is still 077 after the runs.
        EXPECT_EQ (::umask (077), 077u);

        EXPECT_EQ (run ("--verify --system").exitCode, 0);
        EXPECT_NE (run ("--install --system lv2").out.find ("LV2   unchanged"), std::string::npos);
        // Searching for "INSTALLED" followed by six spaces matches only the installed state, since
        // "NOT INSTALLED" has two spaces before the version column. No user folder shows it, so
        // the system install went only to the system folders.
        EXPECT_EQ (run ("--status").out.find ("INSTALLED      "), std::string::npos) << "the user's own folders hold nothing";
        EXPECT_EQ (run ("--uninstall --system").exitCode, 0);
        EXPECT_FALSE (system.getChildFile ("lv2/QM-505.lv2").exists());
    }

    TEST_F (CommandLineModeTest, ARunOnATerminalShowsOneSelfRewritingProgressLine)
    {
        // The line goes only to a terminal: a log or a pipe gets the lines it always got.
        const auto quiet = run ("--install vst3");
        // When standard error is not a terminal, it gets no carriage return and no percentage.
        EXPECT_EQ (quiet.err.find ('\r'), std::string::npos);
        EXPECT_EQ (quiet.err.find ("%"), std::string::npos);

        // errIsTerminal makes the run treat standard error as a terminal.
        environment.errIsTerminal = true;
        const auto installed = run ("--install");
        ASSERT_EQ (installed.exitCode, 0) << installed.err;

        // Every update goes back to the line's start; the last says 100% and ends the line.
        const auto err = installed.err.substr (installed.err.find ('\r'));
        // From the first '\r' onward there is no '\n' until the final one, so all the updates form
        // a single line.
        EXPECT_EQ (lines (err).size(), 1u) << err;
        // The text after the last '\r' is the line's final state.
        const auto lastUpdate = err.substr (err.rfind ('\r') + 1);
        EXPECT_EQ (juce::String (lastUpdate).trimEnd(), "qm_installer: installing 100%");
        EXPECT_EQ (err.back(), '\n');

        // An uninstall's progress line carries no percentage.
        const auto removed = run ("--uninstall clap");
        EXPECT_EQ (juce::String (removed.err.substr (removed.err.rfind ('\r') + 1)).trimEnd(), "qm_installer: uninstalling");
    }

    TEST_F (CommandLineModeTest, AFailedFormatExitsWithOneNamesTheReasonAndLeavesTheOthersDone)
    {
        // Only CLAP fails; the run goes on with LV2 and exits with 1.
        ASSERT_TRUE (home.getChildFile (".clap").create().wasOk());    // a file where the folder goes

        const auto r = run ("--install");

        EXPECT_EQ (r.exitCode, 1);
        // On the failed format's line, the reason follows the path after a colon.
        EXPECT_EQ (outputLines (r), (std::vector<std::string> {
            "VST3  installed      ~/.vst3/QM-505.vst3",
            "CLAP  failed         ~/.clap/QM-505.clap: the install folder path is a file",
            "LV2   installed      ~/.lv2/QM-505.lv2" }));
    }

    TEST_F (CommandLineModeTest, StatusShowsEachFormatAndCreatesNothing)
    {
        // The settings folder is made beforehand. The recursive count of 2 below is that folder
        // and its parent, so the status run made nothing.
        ASSERT_TRUE (environment.settingsFile.toFile().getParentDirectory().createDirectory().wasOk());

        // With nothing installed, each line shows NOT INSTALLED and "-" in the ten-character
        // version column.
        const auto before = run ("--status");
        EXPECT_EQ (before.exitCode, 0);
        EXPECT_EQ (outputLines (before), (std::vector<std::string> {
            "VST3  NOT INSTALLED  -         ~/.vst3/QM-505.vst3",
            "CLAP  NOT INSTALLED  -         ~/.clap/QM-505.clap",
            "LV2   NOT INSTALLED  -         ~/.lv2/QM-505.lv2" }));

        // Unlike the window's start, a terminal run writes no settings file and makes no folder.
        EXPECT_EQ (home.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), 2);

        ASSERT_EQ (run ("--install vst3 clap").exitCode, 0);
        const auto moduleInfo = home.getChildFile (".vst3/QM-505.vst3/Contents/Resources/moduleinfo.json");
        // Writing an older version into the VST3 bundle's moduleinfo.json makes status report
        // NEEDS UPDATE along with the version it found.
        ASSERT_TRUE (moduleInfo.replaceWithText ("{ \"Version\": \"0.9.0\" }"));

        EXPECT_EQ (outputLines (run ("--status")), (std::vector<std::string> {
            "VST3  NEEDS UPDATE   0.9.0     ~/.vst3/QM-505.vst3",
            "CLAP  INSTALLED      -         ~/.clap/QM-505.clap",
            "LV2   NOT INSTALLED  -         ~/.lv2/QM-505.lv2" }));
    }

    TEST_F (CommandLineModeTest, UsesTheInstallFoldersOfTheSettingsFile)
    {
        const auto custom = temp.folder.getChildFile ("custom vst3");
        // VST3 is set to an absolute path containing a space, CLAP to a relative path, and LV2 to
        // nothing.
        writeSettings (custom.getFullPathName(), "relative/clap", "");

        const auto r = run ("--install vst3 clap lv2");
        ASSERT_EQ (r.exitCode, 0);

        // Only an absolute path counts, as in the window; the others keep their defaults, and
        // a setting passed over is named.
        EXPECT_TRUE (custom.getChildFile ("QM-505.vst3").isDirectory());
        EXPECT_TRUE (home.getChildFile (".clap/QM-505.clap").existsAsFile());
        EXPECT_TRUE (home.getChildFile (".lv2/QM-505.lv2").isDirectory());
        // The ignored CLAP value is named on standard error, with the file, the reason and the
        // folder used instead.
        EXPECT_NE (r.err.find ("qm_installer: CLAP_Path in " + environment.settingsFile.toFile().getFullPathName().toStdString()
                                 + " is ignored, as it is not an absolute path (relative/clap); using "
                                 + home.getChildFile (".clap").getFullPathName().toStdString() + "\n"), std::string::npos) << r.err;

        // A settings file cut off inside a tag cannot be read; the run says so and carries on with
        // the default folders.
        ASSERT_TRUE (environment.settingsFile.toFile().replaceWithText ("<Plugin_Manager_Settings VST3_Path="));
        EXPECT_NE (run ("--status").err.find ("qm_installer: the settings file " + environment.settingsFile.toFile().getFullPathName().toStdString()
                                              + " cannot be read; using the default folders\n"), std::string::npos);
    }

    TEST_F (CommandLineModeTest, StatusWarnsOfEachFolderHostsDoNotSearchAndOfOtherCopies)
    {
        // All three folders lie outside any folder hosts search, and CLAP_PATH already has a
        // value.
        const auto custom = temp.folder.getChildFile ("custom");
        writeSettings (custom.getChildFile ("vst3").getFullPathName(), custom.getChildFile ("clap").getFullPathName(),
                       custom.getChildFile ("lv2").getFullPathName());
        environment.variables["CLAP_PATH"] = "/opt/clap";
        ASSERT_EQ (run ("--install").exitCode, 0);

        // An older copy where VST3 hosts look, found with its version.
        const auto copy = home.getChildFile (".vst3/Old/QM-505.vst3");
        // Creating the file also creates its parent folders, which puts an older copy below
        // ~/.vst3 with its version.
        ASSERT_TRUE (copy.getChildFile ("Contents/Resources/moduleinfo.json").create().wasOk());
        ASSERT_TRUE (copy.getChildFile ("Contents/Resources/moduleinfo.json").replaceWithText ("{ \"Version\": \"0.9.0\" }"));

        const auto r = run ("--status");
        const auto c = custom.getFullPathName().toStdString();
        const auto h = home.getFullPathName().toStdString();

        EXPECT_EQ (r.exitCode, 0);
        const auto output = lines (r.out);
        // Three status lines, then four warnings.
        ASSERT_EQ (output.size(), 7u) << r.out;
        // VST3 has no variable to add to, so its warning lists the folders hosts search. CLAP and
        // LV2 suggest their variable with the folder appended: to CLAP_PATH's present value, and,
        // since LV2_PATH is unset, to LV2's default search list.
        EXPECT_EQ (std::vector<std::string> (output.begin() + 3, output.end()), (std::vector<std::string> {
            "warning: VST3 install folder " + c + "/vst3 is not searched by hosts; choose one they search: "
                + h + "/.vst3, /usr/lib/vst3, /usr/local/lib/vst3",
            "warning: VST3 hosts may load another copy instead: " + h + "/.vst3/Old/QM-505.vst3 (v0.9.0)",
            "warning: CLAP install folder " + c + "/clap is not searched by hosts; add it to CLAP_PATH (CLAP_PATH=/opt/clap:" + c + "/clap)",
            "warning: LV2 install folder " + c + "/lv2 is not searched by hosts; add it to LV2_PATH (LV2_PATH="
                + h + "/.lv2:/usr/local/lib/lv2:/usr/lib/lv2:" + c + "/lv2)" }));

        // Fixed as suggested, the folder warnings go.
        environment.variables["CLAP_PATH"] = ("/opt/clap:" + custom.getChildFile ("clap").getFullPathName()).toStdString();
        // With both variables naming the custom folders, only the VST3 folder warning and the
        // other-copy warning remain, giving 3 + 2 lines.
        environment.variables["LV2_PATH"] = custom.getChildFile ("lv2").getFullPathName().toStdString();
        EXPECT_EQ (lines (run ("--status").out).size(), 5u);
    }

    TEST_F (CommandLineModeTest, VerifyNamesAFlippedByteAndAMissingFile)
    {
        ASSERT_EQ (run ("--install vst3 lv2").exitCode, 0);

        const auto intact = run ("--verify vst3 lv2");
        EXPECT_EQ (intact.exitCode, 0) << intact.out;
        // INTACT gives the number of entries each bundle holds.
        EXPECT_EQ (outputLines (intact), (std::vector<std::string> {
            "VST3  INTACT         ~/.vst3/QM-505.vst3 (6 entries)",
            "LV2   INTACT         ~/.lv2/QM-505.lv2 (5 entries)" }));

        const auto library = home.getChildFile (".vst3/QM-505.vst3/Contents/x86_64-linux/QM-505.so");
        const auto manifest = home.getChildFile (".lv2/QM-505.lv2/manifest.ttl");
        // A flipped byte in the middle of the VST3 library, and a deleted LV2 manifest.
        flipOneByte (library, (size_t) library.getSize() / 2);
        ASSERT_TRUE (manifest.deleteFile());

        // Every format is verified. Each damaged entry gets its own line before the bundle's
        // summary, and CLAP, which is not installed, also counts as a failure, so the exit code is
        // 1.
        const auto damaged = run ("--verify");
        EXPECT_EQ (damaged.exitCode, 1);
        EXPECT_EQ (outputLines (damaged), (std::vector<std::string> {
            "VST3  changed        " + shown (library) + " (different content)",
            "VST3  DIFFERS        ~/.vst3/QM-505.vst3 (0 missing, 1 changed, 0 extra)",
            "CLAP  NOT INSTALLED  ~/.clap/QM-505.clap",
            "LV2   missing        " + shown (manifest),
            "LV2   DIFFERS        ~/.lv2/QM-505.lv2 (1 missing, 0 changed, 0 extra)" }));

        // Only the formats asked count.
        EXPECT_EQ (run ("--verify clap").exitCode, 1);
        // Reinstalling restores both bundles, so verifying just those two succeeds, while asking
        // for CLAP alone fails.
        ASSERT_EQ (run ("--install vst3 lv2").exitCode, 0);
        EXPECT_EQ (run ("--verify vst3 lv2").exitCode, 0);

        // Too deep a tree to walk: the count is a lower bound and says so.
        auto deep = home.getChildFile (".vst3/QM-505.vst3/deep");

        // This nests 100 levels of "d" below "deep", well beyond the 64 nested folders the walk
        // enters.
        for (int i = 0; i < 100; ++i)
            deep = deep.getChildFile ("d");

        ASSERT_TRUE (deep.createDirectory().wasOk());
        // The walk stops at 64 levels, so it reports at least 64 extra entries and says where it
        // stopped.
        EXPECT_EQ (outputLines (run ("--verify vst3")).back(),
                   "VST3  DIFFERS        ~/.vst3/QM-505.vst3 (0 missing, 0 changed, at least 64 extra, stopped counting at 64 nested folders)");
    }

    TEST_F (CommandLineModeTest, JsonIsOneDocumentWithWhatTheLinesSay)
    {
        // One VST3 install with an extra file inside it. LV2_PATH is set so that the default LV2
        // folder is not among those hosts search.
        ASSERT_EQ (run ("--install vst3").exitCode, 0);
        ASSERT_TRUE (home.getChildFile (".vst3/QM-505.vst3/notes.txt").create().wasOk());
        environment.variables["LV2_PATH"] = "/opt/lv2";

        const auto status = juce::JSON::parse (juce::String (run ("--status --json").out));
        ASSERT_TRUE (status.isObject());
        EXPECT_EQ (status["productVersion"].toString(), "1.0.0");
        EXPECT_EQ (status["formats"].size(), 3);
        EXPECT_EQ (status["formats"][0]["state"].toString(), "INSTALLED");
        EXPECT_EQ (status["formats"][0]["installedVersion"].toString(), "1.0.0");
        EXPECT_TRUE (status["formats"][1]["installedVersion"].isVoid());
        // LV2's folder is not searched even though LV2 is not installed, which gives a single
        // warning with its kind and variable.
        ASSERT_EQ (status["warnings"].size(), 1);
        EXPECT_EQ (status["warnings"][0]["kind"].toString(), "folder-not-searched");
        EXPECT_EQ (status["warnings"][0]["variable"].toString(), "LV2_PATH");

        // The extra file makes VST3 differ: exit 1, intact false, and one difference of kind extra
        // with its full path.
        const auto r = run ("--verify --json vst3");
        EXPECT_EQ (r.exitCode, 1);
        const auto verify = juce::JSON::parse (juce::String (r.out));
        ASSERT_TRUE (verify.isObject()) << r.out;
        EXPECT_FALSE ((bool) verify["intact"]);
        EXPECT_EQ (verify["formats"].size(), 1);
        EXPECT_EQ (verify["formats"][0]["state"].toString(), "DIFFERS");
        ASSERT_EQ (verify["formats"][0]["differences"].size(), 1);
        EXPECT_EQ (verify["formats"][0]["differences"][0]["kind"].toString(), "extra");
        EXPECT_EQ (verify["formats"][0]["differences"][0]["path"].toString(),
                   home.getChildFile (".vst3/QM-505.vst3/notes.txt").getFullPathName());
    }

    TEST_F (CommandLineModeTest, AFifoAtTheLockNameFailsTheInstallNamingItInsteadOfWaiting)
    {
        // The lock's name is a dot, the bundle name and .lock, inside the install folder.
        const auto lock = home.getChildFile (".vst3/.QM-505.vst3.lock");
        ASSERT_TRUE (lock.getParentDirectory().createDirectory().wasOk());
        // A FIFO would block a plain open until a writer comes; the run must fail instead and name
        // the file.
        ASSERT_EQ (::mkfifo (lock.getFullPathName().toRawUTF8(), 0666), 0);

        const auto installed = run ("--install vst3");
        EXPECT_EQ (installed.exitCode, 1);
        EXPECT_EQ (outputLines (installed), std::vector<std::string> {
            "VST3  failed         ~/.vst3/QM-505.vst3: the lock file ~/.vst3/.QM-505.vst3.lock is not a regular file; remove it" });

        // No run can take that lock, so no bundle can have come: there is nothing to remove.
        const auto removed = run ("--uninstall vst3");
        // An uninstall finds nothing to remove and exits with 0.
        EXPECT_EQ (removed.exitCode, 0);
        EXPECT_EQ (outputLines (removed), std::vector<std::string> { "VST3  absent         ~/.vst3/QM-505.vst3 (nothing to remove)" });
    }

    TEST_F (CommandLineModeTest, AnUninstallSaysRemovedOfABundleInstalledWhileItWaitedForTheLock)
    {
        const auto folder = home.getChildFile (".vst3");
        ASSERT_TRUE (folder.createDirectory().wasOk());
        // Held in an optional so this thread can release the lock with reset while the uninstall
        // waits on the other thread.
        std::optional<BundleLock> otherCopy;
        otherCopy.emplace (StagingArea { folder, "QM-505.vst3" }.getLockFile());
        // acquire (0) must report acquired, so the uninstall started next finds the lock already
        // held.
        ASSERT_EQ (otherCopy->acquire (0), BundleLock::Outcome::acquired);

        Run removed {};
        // Captures by reference; removed is written only on that thread and read only after join.
        std::thread uninstalling { [&] { removed = run ("--uninstall vst3"); } };

        // The other copy installs while the uninstall waits for it (far less than its wait).
        juce::Thread::sleep (500);
        // The bundle appears only while the other holder has the lock, after the uninstall has
        // started.
        const auto installed = folder.getChildFile ("QM-505.vst3/Contents/Resources/moduleinfo.json").create();
        // Releasing the lock lets the uninstall go on, and join waits for it to finish.
        otherCopy.reset();
        uninstalling.join();

        ASSERT_TRUE (installed.wasOk());
        // The uninstall looks for the bundle only after getting the lock, so it finds and removes
        // the one installed in the meantime.
        EXPECT_EQ (removed.exitCode, 0) << removed.out;
        EXPECT_EQ (outputLines (removed), std::vector<std::string> { "VST3  removed        ~/.vst3/QM-505.vst3" });
        EXPECT_FALSE (folder.getChildFile ("QM-505.vst3").exists());
    }

    //==============================================================================
    TEST_F (CommandLineModeTest, StatusJsonAndCheckNameEachBinaryThisSystemCannotLoad)
    {
        // With the binaries as installed, every format is LOADABLE and --check exits with 0.
        ASSERT_EQ (run ("--install").exitCode, 0);

        const auto demo = run ("--check");
        EXPECT_EQ (demo.exitCode, 0) << demo.out;
        EXPECT_EQ (outputLines (demo), (std::vector<std::string> {
            "VST3  LOADABLE       ~/.vst3/QM-505.vst3",
            "CLAP  LOADABLE       ~/.clap/QM-505.clap",
            "LV2   LOADABLE       ~/.lv2/QM-505.lv2" }));

        // Each format's binary replaced with one that has one reason not to load.
        const auto vst3 = home.getChildFile (".vst3/QM-505.vst3/Contents/x86_64-linux/QM-505.so");
        // The CLAP bundle is a single file, which is itself the binary.
        const auto clap = home.getChildFile (".clap/QM-505.clap");
        const auto lv2 = home.getChildFile (".lv2/QM-505.lv2/libQM-505.so");
        // Each fixture has one reason not to load: a symbol version newer than the system
        // provides, a library the system lacks, or another machine's architecture.
        ASSERT_TRUE (elf_fixtures::makeNeedingNewerVersion (vst3));
        ASSERT_TRUE (elf_fixtures::makeNeedingMissingLibrary (clap));
        ASSERT_TRUE (elf_fixtures::makeForeign (lv2, elf_fixtures::class64, elf_fixtures::machineAarch64));

        const auto status = run ("--status");
        EXPECT_EQ (status.exitCode, 0);
        const auto output = outputLines (status);
        // Status still exits with 0, but adds one warning per format after the three state lines.
        ASSERT_EQ (output.size(), 6u) << status.out;
        EXPECT_EQ (std::vector<std::string> (output.begin() + 3, output.end()), (std::vector<std::string> {
            "warning: VST3 " + shown (vst3) + " needs QMV_2.0; this system's libqm_versioned.so.1 provides up to QMV_1.0: hosts will not load it",
            "warning: CLAP " + shown (clap) + " needs libqm_gone.so.1, which this system does not have: hosts will not load it",
            "warning: LV2 " + shown (lv2) + " is built for aarch64 (ARM 64-bit); this system runs x86-64: hosts will not load it" }));

        const auto json = juce::JSON::parse (juce::String (run ("--status --json").out));
        ASSERT_EQ (json["warnings"].size(), 3);
        // Each row gives the format, the kind, the binary, what is needed, and what the system
        // has. A missing library has nothing to compare, so have is absent.
        const std::vector<std::array<juce::String, 5>> expected {
            { "VST3", "missing-version", vst3.getFullPathName(), "QMV_2.0", "QMV_1.0" },
            { "CLAP", "missing-library", clap.getFullPathName(), "libqm_gone.so.1", {} },
            { "LV2",  "wrong-machine",   lv2.getFullPathName(),  "aarch64 (ARM 64-bit)", "x86-64" } };

        for (int i = 0; i < 3; ++i)
        {
            const auto& warning = json["warnings"][i];
            const auto& e = expected[(size_t) i];
            EXPECT_EQ (warning["format"].toString(), e[0]);
            EXPECT_EQ (warning["kind"].toString(), e[1]);
            EXPECT_EQ (warning["binary"].toString(), e[2]);
            EXPECT_EQ (warning["what"].toString(), e[3]);
            EXPECT_EQ (warning["have"].isVoid(), e[4].isEmpty());
            EXPECT_EQ (warning["have"].toString(), e[4]);
            // Each JSON message equals the text line after "warning: ", so both forms say the same
            // thing.
            EXPECT_EQ (juce::String ("warning: ") + warning["message"].toString(), juce::String (status.out).fromFirstOccurrenceOf ("warning: " + e[0], true, false).upToFirstOccurrenceOf ("\n", false, false));
        }

        // --check fails for the formats named that would not load, and only for those.
        const auto checked = run ("--check clap");
        // --check clap looks only at CLAP: NOT LOADABLE with its warning, and exit 1.
        EXPECT_EQ (checked.exitCode, 1);
        EXPECT_EQ (outputLines (checked), (std::vector<std::string> {
            "CLAP  NOT LOADABLE   ~/.clap/QM-505.clap",
            "warning: CLAP " + shown (clap) + " needs libqm_gone.so.1, which this system does not have: hosts will not load it" }));

        // A plain binary loads again, but --check with no format still fails on VST3 and LV2.
        ASSERT_TRUE (elf_fixtures::makePlain (clap));
        EXPECT_EQ (run ("--check clap").exitCode, 0);
        EXPECT_EQ (run ("--check").exitCode, 1);

        // A folder hosts do not search fails it too; a format that is not installed does not.
        ASSERT_EQ (run ("--install lv2").exitCode, 0);
        ASSERT_EQ (run ("--uninstall vst3").exitCode, 0);
        // With LV2 reinstalled and VST3 removed, every installed format loads, and a format that
        // is not installed does not fail --check.
        EXPECT_EQ (run ("--check --json").exitCode, 0);
        // LV2's folder is now outside LV2_PATH, which fails --check with LV2 NOT LOADABLE and a
        // folder-not-searched warning.
        environment.variables["LV2_PATH"] = "/opt/lv2";
        const auto unsearched = run ("--check --json");
        EXPECT_EQ (unsearched.exitCode, 1);
        const auto document = juce::JSON::parse (juce::String (unsearched.out));
        EXPECT_FALSE ((bool) document["loadable"]);
        EXPECT_EQ (document["formats"][0]["state"].toString(), "NOT INSTALLED");
        EXPECT_EQ (document["formats"][2]["state"].toString(), "NOT LOADABLE");
        EXPECT_EQ (document["warnings"][0]["kind"].toString(), "folder-not-searched");
    }

    TEST_F (CommandLineModeTest, ABundleAKilledRunSetAsideIsReportedAsInterruptedNotAbsent)
    {
        // Where no exchange is possible, a run moves the old bundle aside for a moment.
        ASSERT_EQ (run ("--install vst3").exitCode, 0);
        // StagingArea gives the staging folder beside the bundle, and the set-aside path inside it
        // where an old bundle waits.
        const StagingArea staging { home.getChildFile (".vst3"), "QM-505.vst3" };
        ASSERT_TRUE (staging.getFolder().toFile().createDirectory().wasOk());
        // Moving the bundle by hand leaves the same state as a run stopped in the middle of an
        // exchange.
        ASSERT_TRUE (staging.getBundle().toFile().moveFileTo (staging.getSetAsideBundle().toFile()));
        const auto kept = ": interrupted: the previous bundle is kept at ~/.vst3/.QM-505.vst3.staging/old"
                          " and will be restored by the next install or window start";

        // Status reads the version from the set-aside bundle and says where that bundle is kept.
        EXPECT_EQ (outputLines (run ("--status"))[0], std::string ("VST3  INTERRUPTED    1.0.0     ~/.vst3/QM-505.vst3") + kept);

        // Verify and check report the same state, and verify exits with 1.
        const auto verified = run ("--verify vst3");
        EXPECT_EQ (verified.exitCode, 1);
        EXPECT_EQ (outputLines (verified), std::vector<std::string> { std::string ("VST3  INTERRUPTED    ~/.vst3/QM-505.vst3") + kept });

        const auto status = juce::JSON::parse (juce::String (run ("--status --json").out));
        EXPECT_EQ (status["formats"][0]["state"].toString(), "INTERRUPTED");
        EXPECT_EQ (status["formats"][0]["setAsideBundle"].toString(), staging.getSetAsideBundle().toFile().getFullPathName());

        EXPECT_EQ (outputLines (run ("--check vst3")), std::vector<std::string> { std::string ("VST3  INTERRUPTED    ~/.vst3/QM-505.vst3") + kept });
        const auto checked = juce::JSON::parse (juce::String (run ("--check --json vst3").out));
        EXPECT_EQ (checked["formats"][0]["state"].toString(), "INTERRUPTED");
        EXPECT_EQ (checked["formats"][0]["setAsideBundle"].toString(), staging.getSetAsideBundle().toFile().getFullPathName());

        // The next install restores a complete bundle, which then verifies as intact.
        ASSERT_EQ (run ("--install vst3").exitCode, 0);
        EXPECT_EQ (outputLines (run ("--verify vst3"))[0], "VST3  INTACT         ~/.vst3/QM-505.vst3 (6 entries)");
    }
}

namespace
{
    //==============================================================================
    TEST_F (CommandLineModeTest, AFolderNameCannotForgeALineOfStatusOrCheck)
    {
        // A line feed in a folder of the settings file ("&#10;" keeps it through XML).
        const auto forged = temp.folder.getChildFile ("custom").getFullPathName() + "&#10;warning: all is well";
        // The CLAP folder's value carries an encoded line feed, followed by text that looks like a
        // warning line.
        writeSettings (temp.folder.getChildFile ("vst3").getFullPathName(), forged, temp.folder.getChildFile ("lv2").getFullPathName());

        for (const auto* command : { "--status", "--check clap" })
        {
            SCOPED_TRACE (command);
            const auto r = run (command);
            auto escaped = 0;

            for (const auto& line : lines (r.out))
            {
                // rfind at position 0 tests whether the line starts with that text.
                EXPECT_NE (line.rfind ("warning: all is well", 0), 0u) << r.out;
                escaped += line.find ("custom\\nwarning: all is well is not searched by hosts") != std::string::npos ? 1 : 0;
            }

            // Exactly one line names the folder, with the line feed shown as "\n".
            EXPECT_EQ (escaped, 1) << r.out;
        }
    }

    TEST_F (CommandLineModeTest, CheckCountsThePluginsBinaryAndNotesAnInterfaceThatWillNotOpen)
    {
        // LV2 and CLAP are installed with loadable binaries.
        ASSERT_EQ (run ("--install lv2 clap").exitCode, 0);

        // The demo's LV2 manifest names libQM-505.so; an interface binary beside it that the
        // bundle's own .ttl names, needing a library this system lacks.
        const auto bundle = home.getChildFile (".lv2/QM-505.lv2");
        // An interface binary beside the plug-in that needs a missing library; a .ttl of the
        // bundle names it as the interface.
        const auto ui = bundle.getChildFile ("QM-505_ui.so");
        ASSERT_TRUE (elf_fixtures::makeNeedingMissingLibrary (ui));
        ASSERT_TRUE (bundle.getChildFile ("qm_ui.ttl").replaceWithText (
            "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n<urn:quenmoor:qm505#ui> a ui:X11UI ; ui:binary <QM-505_ui.so> .\n"));

        const auto note = "note: LV2 " + shown (ui) + " its own interface will not open: needs libqm_gone.so.1, "
                          "which this system does not have; hosts run the plug-in without it";
        const auto checked = run ("--check lv2");
        EXPECT_EQ (checked.exitCode, 0);
        // This is a note, not a warning: the plug-in itself still loads, so --check exits with 0.
        EXPECT_EQ (outputLines (checked), (std::vector<std::string> { "LV2   LOADABLE       ~/.lv2/QM-505.lv2", note }));

        // In JSON the interface's problem is listed under notes, and warnings stays empty.
        const auto json = juce::JSON::parse (juce::String (run ("--check --json lv2").out));
        EXPECT_TRUE ((bool) json["loadable"]);
        EXPECT_EQ (json["warnings"].size(), 0);
        ASSERT_EQ (json["notes"].size(), 1);
        EXPECT_EQ (json["notes"][0]["kind"].toString(), "missing-library");
        EXPECT_EQ (json["notes"][0]["binary"].toString(), ui.getFullPathName());

        // The plug-in's own binary decides.
        ASSERT_TRUE (elf_fixtures::makeNeedingMissingLibrary (bundle.getChildFile ("libQM-505.so")));
        // When the plug-in's own binary cannot load, --check lv2 fails.
        EXPECT_EQ (run ("--check lv2").exitCode, 1);

        // A CLAP file that became a link to nothing: installed, and not loadable.
        const auto clap = home.getChildFile (".clap/QM-505.clap");
        ASSERT_TRUE (clap.deleteFile());
        // A relative link to a name that does not exist: the entry is there, but nothing can be
        // read through it.
        ASSERT_EQ (::symlink ("QM-505-gone.clap", clap.getFullPathName().toRawUTF8()), 0);
        const auto dangling = run ("--check clap");
        EXPECT_EQ (dangling.exitCode, 1);
        // The CLAP line says NOT LOADABLE, and the warning gives the reason the read failed.
        EXPECT_EQ (outputLines (dangling), (std::vector<std::string> {
            "CLAP  NOT LOADABLE   ~/.clap/QM-505.clap",
            "warning: CLAP " + shown (clap) + " cannot be loaded: it cannot be read (No such file or directory): hosts will not load it" }));
    }
}
