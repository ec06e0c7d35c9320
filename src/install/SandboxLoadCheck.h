#pragma once

#include "install/BinaryCheck.h"
#include "install/SandboxVisibility.h"

/** Would a sandboxed host load a bundle's binaries? Inside its sandbox /usr is the app's
    runtime and /app the app, so the libraries and symbol versions a binary needs are looked up
    with BinaryCheck's reader in the runtime's files as Flatpak deploys them (its loader's
    folders), in the app's lib folder and in the folders the plug-in extension point adds.
    Where the runtime is not installed, that it was not checked is a problem too.

    Only what the runtime changes is told here: a binary for another machine, or a damaged
    one, is BinaryCheck's own warning for every host alike. */
class SandboxLoadCheck final
{
public:
    /** @param outside  this system's loader: its machine, $LIB and $PLATFORM hold inside too */
    explicit SandboxLoadCheck (BinaryCheck::System outside);

    /** The problems of each host with the bundle's binaries; none where nothing is installed. */
    std::vector<HostVisibility::Problem> check (const std::vector<SandboxVisibility::Sandbox>& hosts,
                                                const FlatpakInstallations& installations, int format,
                                                const FilePath& bundle) const;

    /** The sandbox's loader, as files of this system: the runtime's deployed files stand for
        /usr, the app's for /app. */
    BinaryCheck::System systemInside (const SandboxVisibility::Sandbox& host, const FilePath& runtimeFiles) const;

private:
    BinaryCheck::System outside;
};
