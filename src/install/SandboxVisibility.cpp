/*
 * Builds each Flatpak plug-in host's sandbox from its metadata and override layers, then tells
 * which install folders that sandbox can see and search. findHosts walks the installations' apps
 * and keeps the first app of each id; ofHost decides whether it is a host and folds the metadata,
 * then each override in turn, into one Sandbox, so later layers replace earlier grants and
 * variables. canSee turns each live grant into a folder of this system and tests containment,
 * after isOutOfReach has excluded the folders the sandbox keeps for itself. check combines these
 * per host into problems, each with an override command quoted by quotedForShell.
 */
#include "install/SandboxVisibility.h"

#include "install/Formats.h"

#include <algorithm>

namespace
{
    using Access = SandboxVisibility::Access;
    using Kind = HostVisibility::Problem::Kind;

    /** The variables whose setting makes an app a host of plug-ins. */
    const char* const pathVariables[] { "VST3_PATH", "CLAP_PATH", "LV2_PATH" };

    /** Where the freedesktop folder names lead in the home, as the user-dirs defaults put them. */
    const std::map<std::string, std::string>& xdgFolders()
    {
        // Built once, on the first call; a name missing from this table makes folderOf give
        // nothing for it.
        static const std::map<std::string, std::string> folders {
            { "xdg-desktop", "Desktop" },     { "xdg-documents", "Documents" }, { "xdg-download", "Downloads" },
            { "xdg-music", "Music" },         { "xdg-pictures", "Pictures" },   { "xdg-public-share", "Public" },
            { "xdg-templates", "Templates" }, { "xdg-videos", "Videos" },       { "xdg-config", ".config" },
            { "xdg-cache", ".cache" },        { "xdg-data", ".local/share" },
        };
        return folders;
    }

    bool isInside (const std::string& path, const std::string& folder)
    {
        // Root needs its own case: the general test below would demand a '/' after the prefix "/",
        // so "/usr" would not count as inside "/".
        if (folder == "/")
            return true;

        // Containment by whole path components: with folder "/opt/plugins", "/opt/plugins" and
        // "/opt/plugins/a.clap" are inside, but "/opt/plugins2" is not, because the byte after the
        // prefix must be '/'.
        return path == folder || (path.size() > folder.size() && path.compare (0, folder.size(), folder) == 0
                                   && path[folder.size()] == '/');
    }

    std::string withoutTrailingSlashes (std::string path)
    {
        // Stops at one byte so a lone "/" survives: "/opt//" becomes "/opt", "/" stays "/".
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();

        return path;
    }

    /** The folder a grant names on this system, or nothing for one that shows no folder here
        ("host-os", "xdg-run/…"); "host" is "/". */
    std::optional<std::string> folderOf (const std::string& grant, const FilePath& home)
    {
        const auto homePath = withoutTrailingSlashes (home.toRawString().toStdString());

        if (grant == "host")   return std::string ("/");
        if (grant == "home")   return homePath;
        if (grant == "~")      return homePath;

        // The slash is kept by substr (1): with home "/home/u", "~/.clap" becomes "/home/u/.clap".
        if (grant.rfind ("~/", 0) == 0)
            return withoutTrailingSlashes (homePath + grant.substr (1));

        if (grant[0] == '/')
            return withoutTrailingSlashes (grant);

        // "xdg-music/lv2" splits at the slash: "xdg-music" maps to "Music" and "/lv2" is appended,
        // giving "/home/u/Music/lv2"; without a slash the whole grant is the key and nothing is
        // appended.
        const auto slash = grant.find ('/');
        const auto found = xdgFolders().find (grant.substr (0, slash));

        // Names outside the table, such as "host-os" or "xdg-run/…", show no folder here.
        if (found == xdgFolders().end())
            return std::nullopt;

        return withoutTrailingSlashes (homePath + "/" + found->second + (slash == std::string::npos ? "" : grant.substr (slash)));
    }

    /** Applies one layer's "filesystems" list: "name", "name:ro", "name:rw", "name:create", "!name". */
    void applyFilesystems (std::map<std::string, Access>& filesystems, const std::vector<std::string>& list)
    {
        // Taken by copy because the '!' and the suffix are cut off it in place.
        for (auto item : list)
        {
            const auto negated = item[0] == '!';

            if (negated)
                item.erase (0, 1);

            auto access = Access::readWrite;

            // Only the last colon is looked at, and only a known suffix is cut, so any other colon
            // stays part of the name; "create" grants the same as "rw".
            if (const auto colon = item.rfind (':'); colon != std::string::npos)
            {
                const auto suffix = item.substr (colon + 1);

                if (suffix == "ro" || suffix == "rw" || suffix == "create")
                {
                    access = suffix == "ro" ? Access::readOnly : Access::readWrite;
                    item.erase (colon);
                }
            }

            // A bare "!" or ":ro" leaves no name to record.
            if (item.empty())
                continue;

            // A negated grant is stored as none, not erased, so it overwrites whatever an earlier
            // layer granted under the same name.
            filesystems[withoutTrailingSlashes (item)] = negated ? Access::none : access;
        }
    }

    void applyLayer (SandboxVisibility::Sandbox& sandbox, const FlatpakMetadata& layer)
    {
        applyFilesystems (sandbox.filesystems, layer.getList ("Context", "filesystems"));

        // Every key a layer sets replaces the earlier layer's value; keys it leaves out keep
        // theirs.
        for (const auto& key : layer.getKeys ("Environment"))
            if (const auto value = layer.getValue ("Environment", key))
                sandbox.variables[key] = *value;
    }

    /** The folder as the user would type it: "~/.clap" in the home. */
    std::string asTyped (const FilePath& folder, const FilePath& home)
    {
        const auto path = folder.toRawString().toStdString();
        const auto homePath = withoutTrailingSlashes (home.toRawString().toStdString());
        // A home of "/" is excluded, since every path would be inside it and "/opt" would come out
        // as "~opt".
        return isInside (path, homePath) && homePath != "/" ? "~" + path.substr (homePath.size()) : path;
    }
}

std::optional<SandboxVisibility::Sandbox> SandboxVisibility::ofHost (const FlatpakInstallations::App& app,
                                                                     const std::vector<FlatpakMetadata>& overrides)
{
    const auto& metadata = app.metadata;
    auto isHost = metadata.hasGroup (std::string ("Extension ") + pluginExtension);

    // Only the app's own metadata decides; a path variable set only in an override does not make
    // the app a host.
    for (const auto* variable : pathVariables)
        isHost = isHost || metadata.getValue ("Environment", variable).has_value();

    if (! isHost)
        return std::nullopt;

    Sandbox sandbox;
    sandbox.appId = app.id;
    sandbox.runtime = metadata.getValue ("Application", "runtime").value_or (std::string());
    sandbox.deploy = app.deploy;
    sandbox.installation = app.installation;

    const auto extension = std::string ("Extension ") + pluginExtension;
    const auto directory = metadata.getValue (extension, "directory");

    // Each add-ld-path entry is joined to the extension's directory; without a directory the list
    // stays empty even if entries are given.
    if (directory.has_value())
        for (const auto& folder : metadata.getList (extension, "add-ld-path"))
            sandbox.extensionLibraryFolders.push_back (*directory + "/" + folder);

    // The app's metadata first, then each override in the order readOverrides gives, so the last
    // layer wins.
    applyLayer (sandbox, metadata);

    for (const auto& layer : overrides)
        applyLayer (sandbox, layer);

    return sandbox;
}

std::vector<SandboxVisibility::Sandbox> SandboxVisibility::findHosts (const FlatpakInstallations& installations)
{
    std::vector<Sandbox> hosts;

    for (const auto& app : installations.findApps())
    {
        // An app deployed in two installations is one host: the first, as Flatpak runs it.
        const auto same = [&] (const Sandbox& s) { return s.appId == app.id; };

        // Only the hosts kept so far are searched, and overrides are read only for an id not yet
        // kept.
        if (std::none_of (hosts.begin(), hosts.end(), same))
            if (auto sandbox = ofHost (app, installations.readOverrides (app.id)))
                hosts.push_back (std::move (*sandbox));
    }

    return hosts;
}

bool SandboxVisibility::isOutOfReach (const FilePath& folder)
{
    // What a sandbox always has of its own, whatever it is granted.
    static const char* const reserved[] { "/app", "/bin", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/proc",
                                          "/run/flatpak", "/run/host", "/sbin", "/usr" };
    const auto path = folder.toRawString().toStdString();
    // isInside makes this component-wise: "/usr/lib" is out of reach, "/usrdata" is not.
    return std::any_of (std::begin (reserved), std::end (reserved), [&] (const char* r) { return isInside (path, r); });
}

bool SandboxVisibility::canSee (const Sandbox& sandbox, const FilePath& home, const FilePath& folder)
{
    // Even the "host" grant, which maps to "/", cannot show these.
    if (isOutOfReach (folder))
        return false;

    const auto path = withoutTrailingSlashes (folder.toRawString().toStdString());

    return std::any_of (sandbox.filesystems.begin(), sandbox.filesystems.end(), [&] (const auto& grant)
    {
        // A grant taken back, or one with no folder here, counts as absent; any single live grant
        // that contains the path suffices, so "!~/.clap" does not hide the folder while "home" is
        // still granted.
        const auto granted = grant.second != Access::none ? folderOf (grant.first, home) : std::nullopt;
        return granted.has_value() && isInside (path, *granted);
    });
}

std::vector<HostVisibility::Problem> SandboxVisibility::check (const std::vector<Sandbox>& hosts, const FilePath& home,
                                                               int format, const FilePath& installFolder)
{
    std::vector<HostVisibility::Problem> problems;
    // The folders searched with no path variables set, to compare with what the host's own
    // variables make it search.
    const HostSearchPaths outside { home, {} };

    for (const auto& host : hosts)
    {
        // This depends on the folder alone, so each host gets the same problem and nothing else is
        // checked for it.
        if (isOutOfReach (installFolder))
        {
            problems.push_back ({ Kind::sandboxOutOfReach, format, installFolder, {}, host.appId, {} });
            continue;
        }

        // No continue here: a host that cannot see the folder may also get the search problem
        // below. The suggested grant is read-only.
        if (! canSee (host, home, installFolder))
            problems.push_back ({ Kind::sandboxCannotSee, format, installFolder, {}, host.appId,
                                  "flatpak override --user " + quotedForShell ("--filesystem=" + asTyped (installFolder, home) + ":ro")
                                    + " " + host.appId });

        // Searched outside the sandbox but not inside: its own variable leaves the folder out.
        const HostSearchPaths inside { home, host.variables };
        const auto variable = HostSearchPaths::getVariable (format).toStdString();

        // Reported only when the folder is searched with no variables but not with the host's;
        // formats without a path variable are skipped.
        if (variable.empty() || inside.isSearched (format, installFolder) || ! outside.isSearched (format, installFolder))
            continue;

        // The host's current value, empty when unset, is recorded with the problem.
        const auto value = host.variables.count (variable) != 0 ? host.variables.at (variable) : std::string();
        problems.push_back ({ Kind::sandboxDoesNotSearch, format, installFolder, juce::String::fromUTF8 (value.c_str()), host.appId,
                              "flatpak override --user " + quotedForShell ("--env=" + variable + "=" + inside.getValueAdding (format, installFolder))
                                + " " + host.appId });
    }

    return problems;
}

bool SandboxVisibility::isAbout (const HostVisibility::Problem& problem)
{
    return problem.kind == Kind::sandboxCannotSee || problem.kind == Kind::sandboxDoesNotSearch
        || problem.kind == Kind::sandboxOutOfReach || problem.kind == Kind::sandboxCannotLoad
        || problem.kind == Kind::sandboxNotChecked;
}

std::string SandboxVisibility::quotedForShell (const std::string& word)
{
    const auto isPlain = [] (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || std::string ("-_./~:=+,@%").find (c) != std::string::npos;
    };

    // An empty word is quoted too, so it still reaches the command as an argument.
    if (! word.empty() && std::all_of (word.begin(), word.end(), isPlain))
        return word;

    std::string quoted { "'" };

    for (const auto c : word)
        quoted += c == '\'' ? std::string ("'\\''") : std::string (1, c);

    return quoted + "'";
}
