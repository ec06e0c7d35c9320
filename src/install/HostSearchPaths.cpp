#include "install/HostSearchPaths.h"

#include "install/PosixFiles.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <set>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace
{
    // Enough for folders of vendors' folders in the searched folders; a host's plug-in tree is
    // not deeper than that in practice, and the walk must end on any tree.
    constexpr int maxSearchDepth = 6;

    using Clock = std::chrono::steady_clock;

    /** File systems that hold the kernel's state rather than files: no host looks for plug-ins
        there, and walking them is slow (/proc alone has tens of thousands of entries). */
    bool isPseudoFileSystem (const char* folder)
    {
        struct statfs info {};

        if (PosixFiles::retryingInterrupted ([&] { return ::statfs (folder, &info); }) != 0)
            return false;

        switch ((unsigned long) info.f_type)
        {
            case PROC_SUPER_MAGIC:
            case SYSFS_MAGIC:
            case DEBUGFS_MAGIC:
            case TRACEFS_MAGIC:
            case SECURITYFS_MAGIC:
            case CGROUP_SUPER_MAGIC:
            case CGROUP2_SUPER_MAGIC:
            case DEVPTS_SUPER_MAGIC:
            case BPF_FS_MAGIC:
            case PSTOREFS_MAGIC:
            case EFIVARFS_MAGIC:
            case BINFMTFS_MAGIC:
            case 0x62656570:    // configfs
            case 0x65735543:    // fusectl
            case 0x19800202:    // mqueue
                return true;

            default:
                return false;
        }
    }

    /** The walk for bundles: one budget of entries and time, and each real folder entered
        once, however many links or list entries lead to it. */
    struct BundleSearch
    {
        std::string bundleName, extension;
        int entriesLeft = HostSearchPaths::maxEntries;
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds (HostSearchPaths::searchBudgetMs);
        std::set<std::pair<dev_t, ino_t>> visited;
        HostSearchPaths::Found found;

        bool hasStopped() const   { return ! found.stoppedBecause.isEmpty(); }

        void stop (const FilePath& folder, const juce::String& reason)
        {
            found.stoppedIn = folder;
            found.stoppedBecause = reason;
        }

        /** A folder of the search list, which may itself be reached through a link. */
        void collectFrom (const FilePath& folder)
        {
            struct stat info {};

            if (! hasStopped() && PosixFiles::retryingInterrupted ([&] { return ::stat (PosixFiles::path (folder), &info); }) == 0
                 && S_ISDIR (info.st_mode))
                collect (folder, info, maxSearchDepth);
        }

        /** Walks `folder` for entries named bundleName, without following links into folders
            and without entering anything that is itself a bundle of the format. */
        void collect (const FilePath& folder, const struct stat& info, int depthLeft)
        {
            if (! visited.emplace (info.st_dev, info.st_ino).second || isPseudoFileSystem (PosixFiles::path (folder)))
                return;

            const auto fd = PosixFiles::open (folder, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);

            if (fd < 0)
                return;

            auto* dir = ::fdopendir (fd);

            if (dir == nullptr)
            {
                ::close (fd);
                return;
            }

            std::vector<std::pair<FilePath, struct stat>> subFolders;

            while (const auto* entry = ::readdir (dir))
            {
                const std::string name { entry->d_name };

                if (name == "." || name == "..")
                    continue;

                if (--entriesLeft < 0)
                {
                    stop (folder, "after " + juce::String (HostSearchPaths::maxEntries) + " entries");
                    break;
                }

                if (Clock::now() > deadline)
                {
                    stop (folder, "after " + juce::String (HostSearchPaths::searchBudgetMs) + " ms");
                    break;
                }

                const auto child = folder.getChild (name);

                if (name == bundleName)
                {
                    found.bundles.push_back (child);
                    continue;
                }

                const auto mayBeFolder = entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN;

                if (depthLeft <= 0 || ! mayBeFolder || (name.size() >= extension.size()
                                                         && name.compare (name.size() - extension.size(), extension.size(), extension) == 0))
                    continue;

                struct stat childInfo {};

                if (::fstatat (fd, entry->d_name, &childInfo, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR (childInfo.st_mode))
                    subFolders.emplace_back (child, childInfo);
            }

            ::closedir (dir);

            // Entered once this folder is closed: a deep tree holds one descriptor at a time.
            for (const auto& [subFolder, subInfo] : subFolders)
                if (! hasStopped())
                    collect (subFolder, subInfo, depthLeft - 1);
        }
    };
}

HostSearchPaths::HostSearchPaths (FilePath homeFolder, Variables vars)
    : home (std::move (homeFolder)), variables (std::move (vars))
{
}

std::vector<FilePath> HostSearchPaths::getFolders (int format) const
{
    switch (format)
    {
        case Formats::vst3:
            return { Formats::get (Formats::vst3).getDefaultFolder (home), FilePath ("/usr/lib/vst3"),
                     FilePath (Formats::get (Formats::vst3).systemFolder) };

        case Formats::clap:
        {
            std::vector<FilePath> folders { Formats::get (Formats::clap).getDefaultFolder (home),
                                            FilePath (Formats::get (Formats::clap).systemFolder) };

            if (const auto* list = findVariable ("CLAP_PATH"))
                for (auto& folder : splitPathList (*list))
                    folders.push_back (std::move (folder));

            return folders;
        }

        case Formats::lv2:
        {
            // Setting LV2_PATH replaces the default folders, it does not add to them.
            if (const auto* list = findVariable ("LV2_PATH"))
                return splitPathList (*list);

            return { Formats::get (Formats::lv2).getDefaultFolder (home), FilePath (Formats::get (Formats::lv2).systemFolder),
                     FilePath ("/usr/lib/lv2") };
        }

        default:
            break;
    }

    jassertfalse;
    return {};
}

bool HostSearchPaths::searchesSubFolders (int format)
{
    return format != Formats::lv2;
}

bool HostSearchPaths::isSearched (int format, const FilePath& folder) const
{
    const auto target = resolve (folder).getBytes();

    for (const auto& searched : getFolders (format))
    {
        const auto path = resolve (searched).getBytes();
        const auto prefix = path == "/" ? path : path + "/";

        if (target == path || (searchesSubFolders (format) && target.compare (0, prefix.size(), prefix) == 0))
            return true;
    }

    return false;
}

juce::String HostSearchPaths::getVariable (int format)
{
    switch (format)
    {
        case Formats::clap: return "CLAP_PATH";
        case Formats::lv2:  return "LV2_PATH";
        default:            return {};
    }
}

std::string HostSearchPaths::getValueAdding (int format, const FilePath& folder) const
{
    const auto variable = getVariable (format).toStdString();

    if (variable.empty())
        return {};

    std::vector<std::string> parts;

    if (const auto* current = findVariable (variable))
        parts.push_back (*current);
    else if (format == Formats::lv2)
        for (const auto& f : getFolders (format))   // the defaults, which setting it would drop
            parts.push_back (f.getBytes());

    parts.push_back (folder.getBytes());
    std::string value;

    for (const auto& part : parts)
        if (! part.empty())
            value += (value.empty() ? "" : ":") + part;

    return value;
}

HostSearchPaths::Found HostSearchPaths::findBundles (int format, const std::string& bundleName, const FilePath& except) const
{
    BundleSearch search;
    search.bundleName = bundleName;
    search.extension = Formats::get (format).extension;
    std::vector<FilePath> candidates;

    for (const auto& folder : getFolders (format))
    {
        if (searchesSubFolders (format))
            search.collectFrom (folder);
        else
            search.found.bundles.push_back (folder.getChild (bundleName));
    }

    // A link that leads nowhere is nothing a host can load.
    std::set<std::string> seen { resolve (except).getBytes() };
    auto found = std::move (search.found);
    std::vector<FilePath> bundles;

    for (const auto& candidate : found.bundles)
    {
        struct stat info {};

        if (PosixFiles::retryingInterrupted ([&] { return ::stat (PosixFiles::path (candidate), &info); }) == 0
             && seen.insert (resolve (candidate).getBytes()).second)
            bundles.push_back (candidate);
    }

    found.bundles = std::move (bundles);
    return found;
}

FilePath HostSearchPaths::resolve (const FilePath& path)
{
    // realpath needs an existing path: resolve the longest part that exists and keep the rest.
    std::string rest;

    for (auto part = path;; part = part.getParent())
    {
        char buffer[PATH_MAX];

        if (::realpath (PosixFiles::path (part), buffer) != nullptr)
            return FilePath (buffer).getChild (rest);

        if (part == part.getParent())
            return path;

        rest = rest.empty() ? part.getFileName() : part.getFileName() + "/" + rest;
    }
}

//==============================================================================
const std::string* HostSearchPaths::findVariable (const std::string& name) const
{
    const auto it = variables.find (name);
    return it != variables.end() ? &it->second : nullptr;
}

std::vector<FilePath> HostSearchPaths::splitPathList (const std::string& list) const
{
    std::vector<FilePath> folders;
    std::set<std::string> listed;

    for (size_t start = 0; start <= list.size();)
    {
        const auto end = std::min (list.find (':', start), list.size());
        auto part = list.substr (start, end - start);
        start = end + 1;

        if (part == "~" || part.compare (0, 2, "~/") == 0)
            part = home.getBytes() + part.substr (1);

        // Hosts would take a relative entry from wherever they were started: no fixed folder.
        if (const FilePath folder { part }; folder.isAbsolute() && listed.insert (folder.getBytes()).second)
            folders.push_back (folder);
    }

    return folders;
}
