/*
 * Turns the process arguments into command-line options for a terminal run. `fromProgramArguments`
 * first copies each argument into a string that is safe to echo, with control and non-UTF-8 bytes
 * spelled as hex escapes. `startsTerminalRun` looks only at the first argument to choose terminal
 * mode. `parse` then walks every argument once, in any order, and stops with an error at the first
 * one it cannot place. After the walk it checks that the command and the flags fit together and
 * fills the format list, which it returns deduplicated and sorted.
 */
#include "terminal/CommandLineArguments.h"

#include "controller/EngineTypes.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace
{
    using Command = CommandLineArguments::Command;

    const char* const jsonOption = "--json";
    const char* const systemOption = "--system";

    std::optional<Command> findCommand (const juce::String& argument)
    {
        // Exact matches only: "--INSTALL" or "--inst" falls through to the unknown-option error.
        static const std::pair<const char*, Command> commands[] {
            { "--install", Command::install }, { "--uninstall", Command::uninstall },
            { "--status", Command::status },   { "--verify", Command::verify },
            { "--check", Command::check },     { "--help", Command::help },
            { "--version", Command::version },
        };

        for (const auto& [name, command] : commands)
            if (argument == name)
                return command;

        return {};
    }

    // `--status` is left out, so naming a format with it is an error.
    bool takesFormats (Command command)
    {
        return command == Command::install || command == Command::uninstall || command == Command::verify
                || command == Command::check;
    }

    // Only these two commands ignore bundles, so only they reject `--json` and `--system`.
    bool worksOnBundles (Command command)
    {
        return command != Command::help && command != Command::version;
    }

    const char* const jsonWithoutCommand = "--json goes with --install, --uninstall, --status, --verify or --check";
    const char* const systemWithoutCommand = "--system goes with --install, --uninstall, --status, --verify or --check";
}

juce::StringArray CommandLineArguments::fromProgramArguments (int argc, const char* const* argv)
{
    juce::StringArray arguments;

    // Index 0 is the program's own name and is skipped.
    for (int i = 1; i < argc; ++i)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (argv[i]);
        const auto length = (int) std::strlen (argv[i]);
        // Validity is judged over the whole argument: one bad byte makes every byte of 0x80 or
        // above show as hex, e.g. a Latin-1 "é" shows as "\xE9".
        const auto isUtf8 = juce::CharPointer_UTF8::isValidString (argv[i], length);

        // Arguments are echoed in error messages: a byte that is not UTF-8 and any control
        // character (C0, DEL, and C1 as its two UTF-8 bytes) show as "\xHH", so that what the
        // user typed cannot act on the terminal.
        const auto mustShowAsHex = [&] (int at)
        {
            const auto value = bytes[at];
            // C1 controls U+0080–U+009F are encoded as 0xC2 followed by 0x80–0x9F. Both bytes are
            // escaped, so U+0085 shows as "\xC2\x85", while "é" (C3 A9) passes unchanged.
            const auto isC1 = [&] (int lead) { return lead + 1 < length && bytes[lead] == 0xc2 && bytes[lead + 1] < 0xa0; };
            return value < 0x20 || value == 0x7f || (! isUtf8 && value >= 0x80) || isC1 (at) || (at > 0 && isC1 (at - 1));
        };

        juce::MemoryOutputStream shown;

        for (int byte = 0; byte < length; ++byte)
        {
            if (mustShowAsHex (byte))
                shown << "\\x" << juce::String::toHexString ((int) bytes[byte]).paddedLeft ('0', 2).toUpperCase();
            else
                shown.writeByte ((char) bytes[byte]);
        }

        // What was kept is either ASCII escapes or bytes of a valid UTF-8 argument, so decoding
        // loses nothing.
        arguments.add (juce::String::fromUTF8 (static_cast<const char*> (shown.getData()), (int) shown.getDataSize()));
    }

    return arguments;
}

bool CommandLineArguments::startsTerminalRun (const juce::StringArray& arguments)
{
    // A format name alone, such as "vst3", does not start a terminal run; it needs a command or
    // one of the two flags first.
    return ! arguments.isEmpty() && (findCommand (arguments[0]).has_value() || arguments[0] == jsonOption
                                       || arguments[0] == systemOption);
}

CommandLineArguments CommandLineArguments::parse (const juce::StringArray& arguments)
{
    CommandLineArguments parsed;
    std::optional<Command> command;
    auto namedFormats = false;

    // Fields set before the error stay in the result; callers are expected to look at `error`
    // first.
    const auto fail = [&parsed] (const juce::String& message)
    {
        parsed.error = message;
        return parsed;
    };

    for (const auto& argument : arguments)
    {
        if (argument == jsonOption)
        {
            parsed.json = true;
        }
        else if (argument == systemOption)
        {
            parsed.systemWide = true;
        }
        else if (const auto found = findCommand (argument))
        {
            // Even repeating the same command, as in "--status --status", is refused.
            if (command.has_value())
                return fail ("only one of --install, --uninstall, --status, --verify, --check, --help and --version at a time");

            command = found;
        }
        else if (argument.startsWithChar ('-'))
        {
            return fail ("unknown option '" + argument + "'");
        }
        else if (const auto* format = Formats::find (argument))
        {
            // This is tracked on its own because `formats` is filled with every format later and
            // can no longer show what the user named.
            namedFormats = true;

            // A repeated format is added once, so "clap clap" lists it a single time.
            if (std::find (parsed.formats.begin(), parsed.formats.end(), format->index) == parsed.formats.end())
                parsed.formats.push_back (format->index);
        }
        else
        {
            return fail ("unknown format '" + argument + "' (formats are vst3, clap and lv2)");
        }
    }

    // Here only flags or formats were given. The message names --json when it was present, else
    // --system.
    if (! command.has_value())
        return fail (parsed.json ? jsonWithoutCommand : systemWithoutCommand);

    parsed.command = *command;

    if (namedFormats && ! takesFormats (parsed.command))
        return fail ("formats go with --install, --uninstall, --verify and --check only");

    if (parsed.json && ! worksOnBundles (parsed.command))
        return fail (jsonWithoutCommand);

    if (parsed.systemWide && ! worksOnBundles (parsed.command))
        return fail (systemWithoutCommand);

    // With no format named, every format applies, so "--status" covers them all.
    if (parsed.formats.empty())
        for (const auto& format : Formats::all())
            parsed.formats.push_back (format.index);

    // Sorting by index makes the typed order irrelevant: "lv2 vst3" and "vst3 lv2" give the same
    // list.
    std::sort (parsed.formats.begin(), parsed.formats.end());
    return parsed;
}
