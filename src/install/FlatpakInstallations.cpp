/*
 * Finds Flatpak installations, and the apps and runtimes deployed in them, by reading folders,
 * links and key files directly. getInstallations merges the user's and the system's places with
 * the ones that .conf files name. readApp follows an app's current link and then the active link
 * to the commit's metadata, and findRuntimeFiles follows the same active link under runtime/.
 * Every link target must pass isPlainName before it is joined, so a link can only lead to a folder
 * beside it.
 */
#include "install/FlatpakInstallations.h"

#include "install/PosixFiles.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace
{
    // In every installation: its apps, and the overrides of their permissions.
    const char* const appsFolder = "app";
    const char* const overridesFolder = "overrides";

    /** The target of a link, read without following anything; empty when it is none. */
    std::string readLink (const FilePath& link)
    {
        char buffer[512];
        const auto length = PosixFiles::retryingInterrupted ([&] { return ::readlink (PosixFiles::path (link), buffer, sizeof (buffer)); });
        // A target that fills the 512-byte buffer may have been cut off, so it counts as none,
        // like a failed read. Both callers then reject the empty result.
        return length > 0 && (size_t) length < sizeof (buffer) ? std::string (buffer, (size_t) length) : std::string();
    }

    std::vector<std::string> split (const std::string& text, char separator)
    {
        std::vector<std::string> parts;
        size_t start = 0;

        for (auto at = text.find (separator); at != std::string::npos; at = text.find (separator, start))
        {
            parts.push_back (text.substr (start, at - start));
            start = at + 1;
        }

        // The last part is always added: "x86_64/stable" gives two parts, "a/" gives "a" and "",
        // and empty text gives one empty part.
        parts.push_back (text.substr (start));
        return parts;
    }

    std::vector<std::string> sortedNames (const FilePath& folder, size_t limit)
    {
        auto names = PosixFiles::list (folder).names;
        // Names are sorted before the cut, so the same names are kept on every run, whatever order
        // the folder lists them in.
        std::sort (names.begin(), names.end());

        if (names.size() > limit)
            names.resize (limit);

        return names;
    }
}

FlatpakInstallations::Places FlatpakInstallations::Places::ofProcess (const FilePath& home)
{
    Places places;
    const auto* userDir = std::getenv ("FLATPAK_USER_DIR");
    // A relative FLATPAK_USER_DIR is ignored, and the home default is used instead.
    places.user = userDir != nullptr && userDir[0] == '/' ? FilePath (userDir) : home.getChild (".local/share/flatpak");
    places.system = FilePath ("/var/lib/flatpak");
    places.configFolder = FilePath ("/etc/flatpak/installations.d");
    return places;
}

std::vector<FilePath> FlatpakInstallations::Places::getFoldersToWatch() const
{
    return { user.getChild (appsFolder), user.getChild (overridesFolder), system.getChild (appsFolder), system.getChild (overridesFolder) };
}

FlatpakInstallations::FlatpakInstallations (Places placesToRead)
    : places (std::move (placesToRead))
{
}

bool FlatpakInstallations::isPlainName (const std::string& name)
{
    constexpr size_t maxNameLength = 255;

    // "." and ".." pass the character test, so they are refused here; joined as a name, they would
    // point at the folder itself or at its parent.
    if (name.empty() || name.size() > maxNameLength || name == "." || name == "..")
        return false;

    return std::all_of (name.begin(), name.end(), [] (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    });
}

std::vector<FilePath> FlatpakInstallations::getInstallations() const
{
    std::vector<FilePath> installations { places.user, places.system };

    for (const auto& name : sortedNames (places.configFolder, maxConfigFiles))
    {
        // Only names ending in ".conf" count; a name shorter than five bytes cannot.
        if (name.size() < 5 || name.compare (name.size() - 5, 5, ".conf") != 0)
            continue;

        const auto config = FlatpakMetadata::readFile (places.configFolder.getChild (name));

        if (! config.has_value())
            continue;

        // Each group "Installation "id"" names one, by an absolute path.
        for (const auto& group : config->getGroupNames())
        {
            // The group must start with the quoted prefix and end in a quote. parse never files a
            // group under an empty name, so back() always has a character.
            if (group.rfind ("Installation \"", 0) != 0 || group.back() != '"')
                continue;

            const auto path = config->getValue (group, "Path");

            if (! path.has_value() || path->empty() || (*path)[0] != '/')
                continue;

            const FilePath installation { *path };

            // FilePath trims trailing slashes, so "/var/lib/flatpak/" equals the system entry and
            // is not added a second time.
            if (std::find (installations.begin(), installations.end(), installation) == installations.end())
                installations.push_back (installation);
        }
    }

    return installations;
}

std::vector<FlatpakInstallations::App> FlatpakInstallations::findApps() const
{
    std::vector<App> apps;

    for (const auto& installation : getInstallations())
    {
        const auto appFolder = installation.getChild (appsFolder);

        // Both the installation and its app folder must be real folders before any ID inside them
        // is read.
        if (! PosixFiles::isRealDirectory (installation) || ! PosixFiles::isRealDirectory (appFolder))
            continue;

        for (const auto& id : sortedNames (appFolder, maxApps))
            if (isPlainName (id))
                if (auto app = readApp (installation, id))
                    apps.push_back (std::move (*app));
    }

    return apps;
}

FilePath FlatpakInstallations::followActive (const FilePath& branchFolder) const
{
    // "active" names the deployed commit's folder beside it.
    const auto commit = readLink (branchFolder.getChild ("active"));

    // isPlainName rejects any '/' and "..", so the commit can only be a folder directly inside the
    // branch folder.
    if (! isPlainName (commit))
        return {};

    const auto deploy = branchFolder.getChild (commit);
    return PosixFiles::isRealDirectory (deploy) ? deploy : FilePath();
}

std::optional<FlatpakInstallations::App> FlatpakInstallations::readApp (const FilePath& installation, const std::string& id) const
{
    const auto appFolder = installation.getChild (appsFolder).getChild (id);

    if (! PosixFiles::isRealDirectory (appFolder))
        return std::nullopt;

    // "current" leads to ARCH/BRANCH inside the app's folder, and nowhere else.
    const auto parts = split (readLink (appFolder.getChild ("current")), '/');

    // There must be exactly two plain parts. A link to "../x" or "a/b/c" fails here, which keeps
    // arch and branch inside the app's folder.
    if (parts.size() != 2 || ! isPlainName (parts[0]) || ! isPlainName (parts[1]))
        return std::nullopt;

    const auto archFolder = appFolder.getChild (parts[0]);
    const auto branchFolder = archFolder.getChild (parts[1]);

    if (! PosixFiles::isRealDirectory (archFolder) || ! PosixFiles::isRealDirectory (branchFolder))
        return std::nullopt;

    const auto deploy = followActive (branchFolder);

    if (deploy.isEmpty())
        return std::nullopt;

    auto metadata = FlatpakMetadata::readFile (deploy.getChild ("metadata"));

    if (! metadata.has_value())
        return std::nullopt;

    return App { id, parts[0], parts[1], deploy, installation, std::move (*metadata) };
}

std::vector<FlatpakMetadata> FlatpakInstallations::readOverrides (const std::string& appId) const
{
    std::vector<FlatpakMetadata> overrides;

    // System before user, and global before the app's own, which gives the documented order; an ID
    // that is not plain reads no file.
    for (const auto& installation : { places.system, places.user })
        for (const auto& name : { std::string ("global"), appId })
            if (isPlainName (name))
                if (auto file = FlatpakMetadata::readFile (installation.getChild (overridesFolder).getChild (name)))
                    overrides.push_back (std::move (*file));

    return overrides;
}

FilePath FlatpakInstallations::findRuntimeFiles (const std::string& runtimeRef, const FilePath& preferredInstallation) const
{
    const auto parts = split (runtimeRef, '/');

    // A ref must be exactly three plain parts (name/arch/branch), so no part can climb out of
    // runtime/.
    if (parts.size() != 3 || ! std::all_of (parts.begin(), parts.end(), isPlainName))
        return {};

    auto installations = getInstallations();
    // The preferred installation is looked in first, and it may appear again later in the list.
    installations.insert (installations.begin(), preferredInstallation);

    for (const auto& installation : installations)
    {
        auto folder = installation.getChild ("runtime");

        for (const auto& part : parts)
        {
            // The walk stops at the first level that is not a real folder. The check after the
            // loop then fails on that level, or on the last part when the loop ran to its end.
            if (! PosixFiles::isRealDirectory (folder))
                break;

            folder = folder.getChild (part);
        }

        if (! PosixFiles::isRealDirectory (folder))
            continue;

        const auto deploy = followActive (folder);

        // A runtime counts only when its active commit holds a files folder; otherwise the next
        // installation is tried.
        if (! deploy.isEmpty() && PosixFiles::isRealDirectory (deploy.getChild ("files")))
            return deploy.getChild ("files");
    }

    return {};
}
