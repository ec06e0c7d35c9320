#pragma once

#include "install/FlatpakInstallations.h"
#include "install/HostSearchPaths.h"
#include "install/HostVisibility.h"

#include <map>
#include <optional>

/** What a plug-in host installed with Flatpak sees of the install folders. Its sandbox shows
    only the folders its permissions grant ("filesystems" in the metadata's [Context], with the
    override files layered on top in Flatpak's order: system then user, "global" then the
    app's own), never the system's /usr (the sandbox's is its runtime), and its hosts search
    the folders its [Environment] path variables say, by each format's own rule for them.

    A host is an app that declares the audio plug-ins' extension point or sets a format's path
    variable; other apps are ignored. Reads only. */
class SandboxVisibility final
{
public:
    enum class Access
    {
        none,           // negated ("!~/.clap"): an earlier grant of that name is taken back
        readOnly,
        readWrite
    };

    struct Sandbox
    {
        std::string appId;

        /** Grants by their name as written, without the access suffix: "home", "host",
            "~/.clap", "/opt/plugins", "xdg-data/lv2". A later layer replaces an earlier one. */
        std::map<std::string, Access> filesystems;

        /** The [Environment] after every layer. */
        HostSearchPaths::Variables variables;

        /** Its runtime ("org.example.Platform/x86_64/23.08"), the deployed app's folder and
            its installation's. */
        std::string runtime;
        FilePath deploy, installation;

        /** Folders the plug-in extension point adds to the loader's path (add-ld-path),
            inside the sandbox's /app. */
        std::vector<std::string> extensionLibraryFolders;
    };

    /** The extension point of audio plug-ins in Flatpak apps. */
    static constexpr const char* pluginExtension = "org.freedesktop.LinuxAudio.Plugins";

    /** The app's sandbox, when it is a host of plug-ins; nothing for any other app. */
    static std::optional<Sandbox> ofHost (const FlatpakInstallations::App& app, const std::vector<FlatpakMetadata>& overrides);

    /** Every plug-in host of the installations, with its overrides. */
    static std::vector<Sandbox> findHosts (const FlatpakInstallations& installations);

    /** True when the sandbox shows `folder`, a path of this system, at the same path. */
    static bool canSee (const Sandbox& sandbox, const FilePath& home, const FilePath& folder);

    /** True for a folder no grant can show: the sandbox's own /usr, /etc, /app and the like. */
    static bool isOutOfReach (const FilePath& folder);

    /** What keeps each host from finding bundles in `installFolder`. A folder that hosts
        outside the sandbox do not search either is left to HostVisibility's own warning. */
    static std::vector<HostVisibility::Problem> check (const std::vector<Sandbox>& hosts, const FilePath& home, int format,
                                                       const FilePath& installFolder);

    /** True for the problems made here. */
    static bool isAbout (const HostVisibility::Problem& problem);

    /** A word as a shell reads it: quoted only when it needs to be. */
    static std::string quotedForShell (const std::string& word);
};
