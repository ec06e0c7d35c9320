/*
 * Keeps one non-blocking inotify descriptor that watches the install folders, their parents and
 * the folders inside bundles, and says whether events are queued. Each watch call builds a fresh
 * path-to-descriptor map through add and addBundle, then removes from the kernel every old
 * descriptor the new map no longer holds. takeChanges drains the queue, and hasChanges polls it
 * without reading.
 */
#include "controller/FolderWatch.h"

#include <algorithm>
#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // IN_ONLYDIR makes a watch on a path that is not a folder fail, so add then records nothing
    // for it.
    constexpr uint32_t events = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB
                              | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

    bool isFolder (const std::string& path)
    {
        struct stat info {};
        return ::lstat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
    }
}

FolderWatch::FolderWatch()
    : fd (::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
{
}

FolderWatch::~FolderWatch()
{
    if (fd >= 0)
        ::close (fd);
}

void FolderWatch::add (int fd, std::map<std::string, int>& now, const std::string& path)
{
    if (now.count (path) != 0)
        return;

    // A folder that is not there yet is seen through its parent's watch.
    const auto wd = ::inotify_add_watch (fd, path.c_str(), events);

    // A failed watch, such as a missing folder or a reached limit, leaves no entry, so the next
    // watch call tries that path again.
    if (wd >= 0)
        now[path] = wd;
}

void FolderWatch::addBundle (std::map<std::string, int>& now, const std::string& folder, int depth) const
{
    if (depth > maxBundleDepth || (int) now.size() >= maxWatches || ! isFolder (folder))
        return;

    add (fd, now, folder);

    if (auto* dir = ::opendir (folder.c_str()))
    {
        while (auto* entry = ::readdir (dir))
        {
            const std::string name { entry->d_name };

            // DT_UNKNOWN is followed too because some file systems leave d_type unfilled; the
            // lstat check at the top of addBundle then drops entries that are not folders.
            if (name != "." && name != ".." && (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN))
                addBundle (now, folder + "/" + name, depth + 1);
        }

        ::closedir (dir);
    }
}

void FolderWatch::watch (const std::vector<FilePath>& installFolders, const std::vector<FilePath>& bundles)
{
    if (fd < 0)
        return;

    std::map<std::string, int> now;

    for (const auto& folder : installFolders)
    {
        add (fd, now, folder.getParent().getCString());
        add (fd, now, folder.getCString());
    }

    for (const auto& bundle : bundles)
        addBundle (now, bundle.getCString(), 0);

    for (const auto& [path, wd] : watches)
        if (std::none_of (now.begin(), now.end(), [wd = wd] (const auto& entry) { return entry.second == wd; }))
            ::inotify_rm_watch (fd, wd);

    watches = std::move (now);
}

bool FolderWatch::takeChanges()
{
    if (fd < 0)
        return false;

    alignas (inotify_event) char buffer[4096];
    auto any = false;

    while (::read (fd, buffer, sizeof (buffer)) > 0)
        any = true;

    return any;
}

bool FolderWatch::hasChanges() const
{
    pollfd entry { fd, POLLIN, 0 };
    return fd >= 0 && ::poll (&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
}
