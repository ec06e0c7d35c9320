#pragma once

#include "install/FilePath.h"
#include "install/FlatpakMetadata.h"

#include <string>
#include <vector>

/** Flatpak's installations and the apps deployed in them, read as Flatpak lays them out:
    the user's (FLATPAK_USER_DIR, or ~/.local/share/flatpak), the system's (/var/lib/flatpak),
    and each one a file in /etc/flatpak/installations.d/ names ("[Installation "id"]" with
    "Path="). An app is app/ID/current, a link to ARCH/BRANCH, whose "active" link names the
    deployed commit's folder, which holds its metadata.

    Only reads, and only inside each installation: a link is followed only where Flatpak puts
    one and only to a name beside it, every folder on the way must be a real folder, and each
    listing and file is bounded (`maxApps`, `maxConfigFiles`, FlatpakMetadata::maxBytes). */
class FlatpakInstallations final
{
public:
    /** Where the installations are looked for. */
    struct Places
    {
        FilePath user;              // the user's installation
        FilePath system;            // the system's default installation
        FilePath configFolder;      // the folder of files that name further installations

        /** The process's: $FLATPAK_USER_DIR or home/.local/share/flatpak, /var/lib/flatpak,
            /etc/flatpak/installations.d. */
        static Places ofProcess (const FilePath& home);

        /** The folders whose changes change what hosts see without any install folder
            changing: the user's and the system's installation's apps and overrides. */
        std::vector<FilePath> getFoldersToWatch() const;
    };

    struct App
    {
        std::string id;
        std::string arch, branch;

        /** The deployed commit's folder: metadata, files/ (the sandbox's /app). */
        FilePath deploy;

        /** The installation's folder. */
        FilePath installation;

        FlatpakMetadata metadata;
    };

    explicit FlatpakInstallations (Places);

    /** Every installation folder, the user's first, each once. */
    std::vector<FilePath> getInstallations() const;

    /** Every deployed app of every installation, in the order of the installations and then
        of the apps' IDs. */
    std::vector<App> findApps() const;

    /** The override files Flatpak applies to an app, in the order it applies them: the
        system's global ones, then the system's for the app, then the user's global and the
        user's for the app. Only those that exist and can be read. */
    std::vector<FlatpakMetadata> readOverrides (const std::string& appId) const;

    /** The deployed files of a runtime ("org.example.Platform/x86_64/23.08"), the sandbox's
        /usr: in the app's own installation first, then in the others; empty when none has it. */
    FilePath findRuntimeFiles (const std::string& runtimeRef, const FilePath& preferredInstallation) const;

    /** True for a name Flatpak would take as an app ID, arch or branch: letters, digits, '.',
        '_' and '-', not "." or "..", at most 255 bytes. */
    static bool isPlainName (const std::string& name);

    /** The most apps read from one installation. */
    static constexpr size_t maxApps = 2000;

    /** The most files read from the folder of further installations. */
    static constexpr size_t maxConfigFiles = 64;

private:
    std::optional<App> readApp (const FilePath& installation, const std::string& id) const;
    FilePath followActive (const FilePath& branchFolder) const;

    Places places;
};
