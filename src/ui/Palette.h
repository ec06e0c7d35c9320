#pragma once

#include <juce_graphics/juce_graphics.h>

// The program's colours, all opaque: the alpha byte `ff` followed by a six-digit hex string.
extern const juce::String ff;

extern const juce::Colour colorDark1;       // backgrounds; text on accent fills
extern const juce::Colour colorDark2;       // icon ink; path fields; combo boxes
extern const juce::Colour colorLight1;      // primary text
extern const juce::Colour colorLight2;      // secondary text, faces and outlines
extern const juce::Colour colorHighlight1;  // green: pressed buttons, success
extern const juce::Colour colorHighlight2;  // blue: top band, installed rows
extern const juce::Colour colorHighlight3;  // yellow: selection outline
extern const juce::Colour colorHighlight4;  // orange: rows that need an update, failures
extern const juce::Colour shadow1;
extern const juce::Colour shadow2;
extern const juce::Colour shadow3;
