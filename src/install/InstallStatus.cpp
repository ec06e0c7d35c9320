#include "install/InstallStatus.h"

#include "install/PosixFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>

namespace
{
    /** The framework's JSON parser adds up the digits of an integer in a 64-bit integer and
        those of an exponent in an int; longer runs go past their ends. Digits after a decimal
        point are only counted up to a double's precision, so any number of them is safe. */
    constexpr int maxIntegerDigits = 18;
    constexpr int maxExponentDigits = 9;

    /** How many digits a run of digits may have, judged by the two characters written before
        it: an exponent (e, E, or e+ / e-), a fraction (.) or an integer. */
    int digitLimitAfter (juce::juce_wchar twoBefore, juce::juce_wchar before)
    {
        const auto isE = [] (juce::juce_wchar c) { return c == 'e' || c == 'E'; };

        if (isE (before) || ((before == '+' || before == '-') && isE (twoBefore)))
            return maxExponentDigits;

        return before == '.' ? std::numeric_limits<int>::max() : maxIntegerDigits;
    }

    /** True for text the framework's JSON parser cannot take safely: arrays and objects that
        nest deeper than `limit` anywhere outside strings (it descends once per level, so a
        file of nothing but "[" would run it off the stack), a run of digits outside strings
        longer than the parser's integer types hold, or a minus sign with no digit after it. */
    bool overtaxesTheParser (const juce::String& text, int limit)
    {
        int depth = 0, digits = 0, digitLimit = 0;
        juce::juce_wchar quote = 0;   // the open string's quote character, which JSON may be ' as well
        juce::juce_wchar before = 0, twoBefore = 0;
        bool escaped = false, minusWantsDigit = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            const auto isDigit = quote == 0 && juce::CharacterFunctions::isDigit (c);

            // The parser takes whatever follows a minus sign as its first digit, even the end of
            // the text, and then reads on past it.
            if (minusWantsDigit && ! juce::CharacterFunctions::isWhitespace (c))
            {
                if (! isDigit)
                    return true;

                minusWantsDigit = false;
            }

            if (quote == 0 && c == '-')
                minusWantsDigit = true;

            if (isDigit && digits == 0)
                digitLimit = digitLimitAfter (twoBefore, before);

            digits = isDigit ? digits + 1 : 0;
            twoBefore = std::exchange (before, c);

            if (digits > digitLimit)
                return true;

            if (quote != 0)
            {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '[' || c == '{')
            {
                if (++depth > limit)
                    return true;
            }
            else if ((c == ']' || c == '}') && depth > 0)
            {
                --depth;
            }
        }

        return minusWantsDigit;
    }
}

InstallStatus::InstallStatus (State s, juce::String version)
    : state (s), installedVersion (std::move (version))
{
}

InstallStatus InstallStatus::read (const FilePath& bundle, bool readsVersion, const juce::String& productVersion)
{
    // Through links, as a host looks; made again when a signal interrupts it, which would
    // otherwise read as no bundle at all.
    struct stat info {};

    if (PosixFiles::retryingInterrupted ([&] { return ::stat (PosixFiles::path (bundle), &info); }) != 0)
        return { State::notInstalled, {} };

    auto version = readsVersion ? readModuleVersion (bundle) : juce::String();

    // Natural order, so that 1.0.9 sorts before 1.0.10; a newer installed version is left alone.
    const auto isOlder = version.isNotEmpty() && version.compareNatural (productVersion) < 0;

    return { isOlder ? State::needsUpdate : State::installed, std::move (version) };
}

juce::String InstallStatus::readModuleVersion (const FilePath& bundle)
{
    // A FIFO or a device in its place reads as nothing rather than holding the reading up.
    const auto bytes = PosixFiles::readRegularFile (bundle.getChild ("Contents/Resources/moduleinfo.json"), maxModuleInfoBytes);

    if (! bytes.has_value())
        return {};

    return parseModuleVersion (bytes->data(), bytes->size());
}

juce::String InstallStatus::parseModuleVersion (const void* data, size_t size)
{
    // Decoded as juce::File::loadFileAsString would (a byte-order mark picks UTF-16), and the
    // plug-in's build writes trailing commas, which juce::JSON accepts. The decoder reads one
    // byte past a text that is nothing but a UTF-8 byte-order mark: a terminated copy has it.
    juce::MemoryBlock terminated (size + 1, true);
    terminated.copyFrom (data, 0, size);
    const auto text = juce::String::createStringFromData (terminated.getData(), (int) size);

    if (overtaxesTheParser (text, maxModuleInfoNesting))
        return {};

    const auto parsed = juce::JSON::parse (text);

    if (! parsed.isObject())
        return {};

    return parsed.getProperty ("Version", {}).toString();
}

juce::String InstallStatus::getText() const
{
    const auto word = getWord (state);
    return installedVersion.isEmpty() ? word : "v" + installedVersion + " " + word;
}

juce::String InstallStatus::getWord (State state)
{
    switch (state)
    {
        case State::installed:   return "INSTALLED";
        case State::needsUpdate: return "NEEDS UPDATE";
        case State::notInstalled: break;
    }

    return "NOT INSTALLED";
}
