#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The options that run the installer in a terminal instead of opening its window:
    one of --install, --uninstall, --status, --verify, --check, --help and --version, the formats
    to act on (vst3, clap, lv2 in any case; none means all), and --json and --system for all but
    --help and --version. */
struct CommandLineArguments final
{
    enum class Command
    {
        install,
        uninstall,
        status,
        verify,
        check,
        help,
        version
    };

    /** The program's arguments (argv without its name) as the user typed them: UTF-8, as every
        current desktop passes them. In an argument that is not UTF-8, each byte beyond ASCII
        shows as \xNN. */
    static juce::StringArray fromProgramArguments (int argc, const char* const* argv);

    /** True when the first argument is one of the options above: only then is it a terminal
        run. Any other arguments are left to the window, which ignores them. */
    static bool startsTerminalRun (const juce::StringArray& arguments);

    /** Reads the arguments; `error` says what is wrong when they do not make one command. */
    static CommandLineArguments parse (const juce::StringArray& arguments);

    bool isValid() const noexcept    { return error.isEmpty(); }

    Command command = Command::help;

    /** In format index order, each once; all formats when none was named. */
    std::vector<int> formats;

    bool json = false;

    /** --system: for every account, in the folders hosts search system-wide. */
    bool systemWide = false;

    /** True for the commands that change bundles: --install and --uninstall. */
    bool changesBundles() const noexcept    { return command == Command::install || command == Command::uninstall; }

    juce::String error;
};
