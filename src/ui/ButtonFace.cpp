/*
 * Picks the push-button face colour from the press and hover state and fills a rounded rectangle
 * with it; pressed overrides hover.
 */
#include "ui/ButtonFace.h"

#include "ui/Palette.h"

juce::Colour ButtonFace::getColour (bool isPressed, bool isHovered)
{
    if (isPressed)
        return colorHighlight1;

    return colorLight2.withAlpha (isHovered ? 0.75f : 0.5f);
}

void ButtonFace::paint (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, bool isPressed, bool isHovered)
{
    g.setColour (getColour (isPressed, isHovered));
    g.fillRoundedRectangle (area, cornerSize);
}
