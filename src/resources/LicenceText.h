#pragma once

#include <juce_core/juce_core.h>

// End-user licence agreement for QM-505 by Quenmoor, Inc.
extern const juce::String qm_eula;
