#pragma once

#include <juce_graphics/juce_graphics.h>

// The program's colours, all opaque: the alpha byte `ff` followed by a six-digit hex string.
//
// Inline variables: every file that includes this header has them initialised before any of its
// own globals defined after the include, so a static table elsewhere may hold the colours by value.
inline const juce::String ff ("FF");

inline const juce::Colour colorDark1      = juce::Colour::fromString (ff + "111111");  // backgrounds; text on accent fills
inline const juce::Colour colorDark2      = juce::Colour::fromString (ff + "171717");  // icon ink; path fields; combo boxes
inline const juce::Colour colorLight1     = juce::Colour::fromString (ff + "F5F5F5");  // primary text
inline const juce::Colour colorLight2     = juce::Colour::fromString (ff + "AAA6A6");  // secondary text, faces and outlines
inline const juce::Colour colorHighlight1 = juce::Colour::fromString (ff + "86cf7a");  // green: pressed buttons, success
inline const juce::Colour colorHighlight2 = juce::Colour::fromString (ff + "0094d8");  // blue: top band, installed rows
inline const juce::Colour colorHighlight3 = juce::Colour::fromString (ff + "D3C55F");  // yellow: selection outline
inline const juce::Colour colorHighlight4 = juce::Colour::fromString (ff + "E08A2A");  // orange: rows that need an update, failures
inline const juce::Colour shadow1         = juce::Colour::fromString (ff + "393E44");
inline const juce::Colour shadow2         = juce::Colour::fromString (ff + "101316");
inline const juce::Colour shadow3         = juce::Colour::fromString (ff + "21272C");
