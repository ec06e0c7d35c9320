#pragma once

#include <juce_graphics/juce_graphics.h>

/** The face that the screen and the panels paint under their invisible push buttons. */
namespace ButtonFace
{
    /** Green while pressed; otherwise the secondary colour, brighter under the pointer. */
    juce::Colour getColour (bool isPressed, bool isHovered);

    /** Fills the area as a rounded rectangle in the face colour. */
    void paint (juce::Graphics&, juce::Rectangle<float> area, float cornerSize, bool isPressed, bool isHovered);
}
