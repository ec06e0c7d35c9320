#include "app/qm_installerApplication.h"

START_JUCE_APPLICATION (qm_installerApplication)
