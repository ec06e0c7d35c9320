#pragma once

#include "controller/EngineTypes.h"

// Program-wide tables, built once at start-up. A format index (0 VST3, 1 CLAP, 2 LV2) indexes
// the first three entries of the format tables.

/** Display names of the formats; only the first three have bundles on this platform. */
extern const juce::StringArray format_names;

/** Bundle suffix of each format, also the name of its default folder in the home folder. */
extern const juce::StringArray format_extensions;

/** The six extras: each entry is both an extras button's component name and its painted word. */
extern const juce::StringArray extra_names;

/** Number of formats that can be installed on this platform. */
constexpr int numFormats = Formats::count;
