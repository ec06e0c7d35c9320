#include "install/PosixFiles.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    std::vector<std::string> namesIn (const FilePath& folder, bool& complete)
    {
        std::vector<std::string> names;
        complete = false;

        auto* dir = ::opendir (PosixFiles::path (folder));

        if (dir == nullptr)
            return names;

        for (errno = 0; const auto* entry = ::readdir (dir); errno = 0)
        {
            const std::string name { entry->d_name };

            if (name != "." && name != "..")
                names.push_back (name);
        }

        complete = errno == 0;
        ::closedir (dir);
        return names;
    }

    /** Gives the owner back the right to list and change a folder of their own. */
    void makeOwnFolderWritable (const FilePath& folder, const struct stat& info)
    {
        constexpr mode_t ownerMayDoAll = S_IRWXU;

        if (info.st_uid == ::geteuid() && (info.st_mode & ownerMayDoAll) != ownerMayDoAll)
            ::chmod (PosixFiles::path (folder), (info.st_mode & 07777) | ownerMayDoAll);
    }
}

namespace PosixFiles
{
    bool exists (const FilePath& p)
    {
        struct stat info;
        return ::lstat (path (p), &info) == 0;
    }

    bool isRealDirectory (const FilePath& p)
    {
        struct stat info;
        return ::lstat (path (p), &info) == 0 && S_ISDIR (info.st_mode);
    }

    int createFolders (const FilePath& folder)
    {
        std::vector<FilePath> missing;

        for (auto f = folder; ! exists (f) && f != f.getParent(); f = f.getParent())
            missing.push_back (f);

        for (auto f = missing.rbegin(); f != missing.rend(); ++f)
            if (::mkdir (path (*f), folderMode) != 0 && errno != EEXIST)
                return errno;

        return 0;
    }

    bool isDirectory (const FilePath& p)
    {
        struct stat info;
        return ::stat (path (p), &info) == 0 && S_ISDIR (info.st_mode);
    }

    int fsyncRetryingInterrupted (int fd)
    {
        int result;

        do
            result = ::fsync (fd);
        while (result != 0 && errno == EINTR);

        return result;
    }

    int reserveRetryingInterrupted (int fd, off_t numBytes)
    {
        int result;

        do
            result = ::fallocate (fd, 0, 0, numBytes);
        while (result != 0 && errno == EINTR);

        return result;
    }

    std::optional<FilePath> removeAll (const FilePath& p)
    {
        struct stat info;

        if (::lstat (path (p), &info) != 0)
            return errno == ENOENT ? std::nullopt : std::optional<FilePath> (p);

        if (! S_ISDIR (info.st_mode))
        {
            if (::unlink (path (p)) == 0 || errno == ENOENT)
                return std::nullopt;

            return p;
        }

        makeOwnFolderWritable (p, info);

        // Names first, then removal: no folder stays open while the ones inside are removed.
        auto complete = false;
        const auto names = namesIn (p, complete);
        std::optional<FilePath> firstLeft;

        if (! complete)
            firstLeft = p;

        for (const auto& name : names)
            if (auto left = removeAll (p.getChild (name)); left.has_value() && ! firstLeft.has_value())
                firstLeft = left;

        if (firstLeft.has_value())
            return firstLeft;

        if (::rmdir (path (p)) == 0 || errno == ENOENT)
            return std::nullopt;

        return p;
    }
}
