#include "screen/GlobalTables.h"

#include "controller/EngineTypes.h"

using namespace Formats;

// The installable formats come first, from the engine's table; the rest are shown nowhere on
// this platform.
const juce::StringArray format_names { get (vst3).name, get (clap).name, get (lv2).name,
                                       "AAX", "AudioUnit V2", "AudioUnit V3" };

const juce::StringArray format_extensions { get (vst3).extension, get (clap).extension, get (lv2).extension };

const juce::StringArray extra_names { "EULA", "MANUAL", "WEBSITE", "SUPPORT", "SETTINGS", "CHANGES" };
