#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's icons come from embedded SVG drawn in black; they are shown in the icon ink
    (`colorDark2`) or, for a few states, in a colour of their own. */
namespace Icons
{
    /** The drawable of the SVG data with its black turned into the icon ink. */
    std::unique_ptr<juce::Drawable> load (const char* svgData, int size);

    /** A copy of the drawable with one colour replaced, made once so that painting never
        changes a drawable it shares. */
    std::unique_ptr<juce::Drawable> recolouredCopy (const juce::Drawable&, juce::Colour from, juce::Colour to);
}
