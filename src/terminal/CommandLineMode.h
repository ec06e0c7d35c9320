#pragma once

#include "controller/EngineTypes.h"

#include <array>

#include <ostream>

/** The installer without its window: installs, removes, checks and explains from a terminal,
    with the engine, install folders and failure reasons the window uses. It never touches the
    GUI, so it runs without a display.

    Results go to `out`, one line per format (or one JSON document with --json); what is being
    done and usage errors go to `err`. */
class CommandLineMode final
{
public:
    enum ExitCode
    {
        success = 0,        // everything asked succeeded; for --verify, every bundle is intact
        failure = 1,        // a format failed; for --verify, anything differs
        usageError = 2      // an unknown option or format
    };

    /** What a run reads from outside its arguments. */
    struct Environment
    {
        FilePath home;
        FilePath settingsFile;

        /** CLAP_PATH and LV2_PATH, where set. */
        HostSearchPaths::Variables variables;

        /** Why `home` cannot be used (see HomeFolder); the commands that need it refuse to run. */
        juce::String homeProblem;

        /** Standard error is a terminal: an install or removal shows its progress there. */
        bool errIsTerminal = false;

        /** Root may change every account's folders; anyone may look at them. */
        bool isRoot = false;

        /** The folders --system works in, by format index. */
        std::array<FilePath, Formats::count> systemFolders {};

        /** The process's own: $HOME, the shared settings file, its environment variables. */
        static Environment fromProcess();
    };

    /** True when the arguments (argv without the program's name) ask for a terminal run. */
    static bool handles (const juce::StringArray& arguments);

    /** Does what the arguments ask and returns the exit code. */
    static int run (const juce::StringArray& arguments, const Environment& environment,
                    std::ostream& out, std::ostream& err);

private:
    static int perform (const juce::StringArray& arguments, const Environment& environment,
                        std::ostream& out, std::ostream& err);
};
