#pragma once

// The engine's types that the front ends name: what the controller and its reports hand them
// (a format's table entry, a run's mode and outcomes, a verify's differences, the home folder
// with its problem, the hosts' path variables) and the one UTF-8 rule their text follows.
// Front ends include this and the controller's own headers, never the engine's: whatever they
// would work out from the disk, the controller works out for them.

#include "install/BundleVerifier.h"
#include "install/FilePath.h"
#include "install/Formats.h"
#include "install/HomeFolder.h"
#include "install/HostSearchPaths.h"
#include "install/InstallRun.h"
#include "install/InstallStatus.h"
#include "install/Utf8Text.h"
