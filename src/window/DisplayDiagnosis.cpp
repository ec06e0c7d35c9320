/*
 * Works out why no window could open and writes a message for the terminal. find checks in order
 * whether DISPLAY is empty, whether libX11 loads, and whether XOpenDisplay succeeds on that name.
 * describe turns the cause into text that names the display with control characters made harmless,
 * and ends with a pointer to --help. The library is opened only for this check and closed again
 * afterwards.
 */
#include "window/DisplayDiagnosis.h"

#include "terminal/TerminalText.h"

#include <cstdlib>
#include <dlfcn.h>

namespace
{
    const char* const libraryName = "libX11.so.6";

    juce::String getDisplayVariable()
    {
        const auto* value = std::getenv ("DISPLAY");
        // An unset variable becomes an empty string and is reported like one set to nothing.
        return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
    }

    /** Opens the display with the library the framework would use, and closes it again. */
    bool displayAnswers (void* library, const juce::String& display)
    {
        using OpenDisplay = void* (*) (const char*);
        using CloseDisplay = int (*) (void*);
        const auto open = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
        const auto close = reinterpret_cast<CloseDisplay> (dlsym (library, "XCloseDisplay"));

        // A library that lacks these symbols is reported as an unreachable display, not as a
        // missing library.
        if (open == nullptr || close == nullptr)
            return false;

        auto* connection = open (display.toRawUTF8());

        if (connection == nullptr)
            return false;

        // Only whether the connection opened matters, so it is closed at once.
        close (connection);
        return true;
    }
}

juce::String DisplayDiagnosis::explainForProcess (const juce::String& program)
{
    const auto display = getDisplayVariable();
    return describe (find (display), display, program);
}

DisplayDiagnosis::Cause DisplayDiagnosis::find (const juce::String& display)
{
    if (display.isEmpty())
        return Cause::displayUnset;

    // RTLD_LOCAL keeps the library's symbols out of the lookups that other libraries make.
    auto* library = dlopen (libraryName, RTLD_LAZY | RTLD_LOCAL);

    if (library == nullptr)
        return Cause::libraryMissing;

    const auto answers = displayAnswers (library, display);
    dlclose (library);
    return answers ? Cause::other : Cause::displayUnreachable;
}

juce::String DisplayDiagnosis::describe (Cause cause, const juce::String& display, const juce::String& program)
{
    // The variable's bytes go to a terminal: a control character in it must not act there.
    const auto shown = juce::String::fromUTF8 (TerminalText::plain (display).c_str());
    juce::String text;

    switch (cause)
    {
        case Cause::displayUnset:
            text = "DISPLAY is not set, so there is no desktop to open the window on.";
            break;

        case Cause::libraryMissing:
            text = "the window needs the X11 client library " + juce::String (libraryName) + ", which is not installed.\n"
                   "Install the package libx11-6 (Debian, Ubuntu), libX11 (Fedora, RHEL), libx11 (Arch)\n"
                   "or libX11-6 (openSUSE).";
            break;

        case Cause::displayUnreachable:
            text = "cannot reach the display '" + shown + "' that DISPLAY names: no X server answers there,\n"
                   "or it does not let this user in.";
            break;

        case Cause::other:
            text = "the display '" + shown + "' answers, but the window could not be set up on it.";
            break;
    }

    // Example: for program "qm" with DISPLAY unset, the result is "qm: DISPLAY is not set, …"
    // followed by a new line and "To use qm without a window, see 'qm --help'."
    return program + ": " + text + "\nTo use " + program + " without a window, see '" + program + " --help'.";
}
