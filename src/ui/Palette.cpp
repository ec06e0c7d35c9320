/*
 * Defines the program's colour constants, each parsed from an AARRGGBB string whose alpha prefix
 * FF makes it fully opaque.
 */
#include "ui/Palette.h"

// Defined in one translation unit, `ff` first, so that the colours below are built after it.
const juce::String ff ("FF");

// Dynamic initialisation within one translation unit runs in order of definition, so ff is already
// built here. A constant in another file would have no such guarantee.
const juce::Colour colorDark1      = juce::Colour::fromString (ff + "111111");
const juce::Colour colorDark2      = juce::Colour::fromString (ff + "171717");
const juce::Colour colorLight1     = juce::Colour::fromString (ff + "F5F5F5");
const juce::Colour colorLight2     = juce::Colour::fromString (ff + "AAA6A6");
const juce::Colour colorHighlight1 = juce::Colour::fromString (ff + "86cf7a");
const juce::Colour colorHighlight2 = juce::Colour::fromString (ff + "0094d8");
const juce::Colour colorHighlight3 = juce::Colour::fromString (ff + "D3C55F");
const juce::Colour colorHighlight4 = juce::Colour::fromString (ff + "E08A2A");
const juce::Colour shadow1         = juce::Colour::fromString (ff + "393E44");
const juce::Colour shadow2         = juce::Colour::fromString (ff + "101316");
const juce::Colour shadow3         = juce::Colour::fromString (ff + "21272C");
