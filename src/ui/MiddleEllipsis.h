#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Fits a line that names a path into a width by leaving out the middle of the path, so that
    the words around it (what is wrong, what to do) and the path's two ends still read. */
namespace MiddleEllipsis
{
    /** `text` as it is when it fits; else with its longest word that holds a '/' cut in the
        middle ("/home/ann/…/QM-505.vst3.lock") as far as needed; else as short as that gets. */
    juce::String fitPath (const juce::String& text, const juce::Font& font, float width);
}
