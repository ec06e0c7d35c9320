#pragma once

#include <juce_core/juce_core.h>

/** Why the window cannot open, asked only once the framework has found no display: DISPLAY
    unset, the X client library missing, or the display named and not reachable. */
class DisplayDiagnosis final
{
public:
    /** The lines that say it for this process, each cause ending with the way to use
        `program` without a window. */
    static juce::String explainForProcess (const juce::String& program);

private:
    enum class Cause
    {
        displayUnset,
        libraryMissing,
        displayUnreachable,
        other               // the display answers, yet the framework could not use it
    };

    static Cause find (const juce::String& display);
    static juce::String describe (Cause cause, const juce::String& display, const juce::String& program);
};
