/*
 * Builds icon drawables from embedded SVG with black turned to the icon ink, and makes recoloured
 * copies of existing drawables.
 */
#include "ui/Icons.h"

#include "ui/Palette.h"

std::unique_ptr<juce::Drawable> Icons::load (const char* svgData, int size)
{
    auto icon = juce::Drawable::createFromImageData (svgData, (size_t) size);
    // The result is dereferenced unchecked, so the data must be an image the framework can parse.
    icon->replaceColour (juce::Colours::black, colorDark2);
    return icon;
}

std::unique_ptr<juce::Drawable> Icons::recolouredCopy (const juce::Drawable& drawable, juce::Colour from, juce::Colour to)
{
    auto copy = drawable.createCopy();
    copy->replaceColour (from, to);
    return copy;
}
