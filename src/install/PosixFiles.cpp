/*
 * Wraps the POSIX calls the install engine makes on byte paths so that each is made again while a
 * signal interrupts it, and builds larger operations on top of them. The existence checks use
 * lstat, so a link is judged as itself rather than as its target. Folder creation climbs to the
 * first existing ancestor and makes the missing folders from the top down. Listing reads raw
 * getdents64 records, and removal lists a whole folder before going into it. The umask is read
 * from the process's status file, and a regular file is read whole only within a size limit.
 */
#include "install/PosixFiles.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace
{
    /** Gives the owner back the right to list and change a folder of their own. */
    void makeOwnFolderWritable (const FilePath& folder, const struct stat& info)
    {
        constexpr mode_t ownerMayDoAll = S_IRWXU;

        // Acts only on a folder the effective user owns, and only when one of the owner's rwx bits
        // is missing. The other bits, set-id and sticky included, are kept. Without write and
        // search rights the folder's entries could not be unlinked. A failed chmod is not reported
        // here; it shows up as a path that the removal leaves behind.
        if (info.st_uid == ::geteuid() && (info.st_mode & ownerMayDoAll) != ownerMayDoAll)
            PosixFiles::retryingInterrupted ([&] { return ::chmod (PosixFiles::path (folder), (info.st_mode & 07777) | ownerMayDoAll); });
    }
}

// Reads a folder's entries. Made through syscall(): glibc's own getdents64() is newer than the
// oldest glibc the published program runs on. Weak, so that a test program can make reading fail.
extern "C" ssize_t qm_getdents64 (int fd, void* buffer, size_t length);

extern "C" __attribute__ ((weak)) ssize_t qm_getdents64 (int fd, void* buffer, size_t length)
{
    // syscall() returns -1 and sets errno on failure, which is the form retryingInterrupted()
    // expects.
    return (ssize_t) ::syscall (SYS_getdents64, fd, buffer, length);
}

namespace PosixFiles
{
    bool exists (const FilePath& p)
    {
        struct stat info;
        return lstat (p, info) == 0;
    }

    bool isRealDirectory (const FilePath& p)
    {
        struct stat info;
        return lstat (p, info) == 0 && S_ISDIR (info.st_mode);
    }

    int createFolders (const FilePath& folder)
    {
        std::vector<FilePath> missing;

        // Climbs until it reaches an existing ancestor or the root, whose parent is itself. For
        // /a/b/c with only /a present, missing holds /a/b/c and then /a/b.
        for (auto f = folder; ! exists (f) && f != f.getParent(); f = f.getParent())
            missing.push_back (f);

        // Folders are made from the top down, since mkdir needs the parent to exist. EEXIST is
        // accepted for a folder another process made in the meantime.
        for (auto f = missing.rbegin(); f != missing.rend(); ++f)
            if (retryingInterrupted ([&] { return ::mkdir (path (*f), folderMode); }) != 0 && errno != EEXIST)
                return errno;

        return 0;
    }

    bool isDirectory (const FilePath& p)
    {
        struct stat info;
        return retryingInterrupted ([&] { return ::stat (path (p), &info); }) == 0 && S_ISDIR (info.st_mode);
    }

    int fsyncRetryingInterrupted (int fd)
    {
        return retryingInterrupted ([fd] { return ::fsync (fd); });
    }

    int reserveRetryingInterrupted (int fd, off_t numBytes)
    {
        return retryingInterrupted ([=] { return ::fallocate (fd, 0, 0, numBytes); });
    }

    int open (const FilePath& p, int flags, mode_t mode)
    {
        return retryingInterrupted ([&] { return ::open (path (p), flags, mode); });
    }

    bool close (int fd)
    {
        return ::close (fd) == 0 || errno == EINTR;
    }

    int lstat (const FilePath& p, struct stat& info)
    {
        return retryingInterrupted ([&] { return ::lstat (path (p), &info); });
    }

    Listing list (const FilePath& folder)
    {
        Listing listing;
        const auto fd = open (folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (fd < 0)
        {
            listing.error = errno;
            return listing;
        }

        // getdents64() itself rather than readdir(): an interrupted call reads nothing and
        // keeps its place, so it is simply made again, where readdir() would end the listing.
        alignas (struct dirent64) char buffer[32768];

        for (;;)
        {
            const auto got = retryingInterrupted ([&] { return qm_getdents64 (fd, buffer, sizeof (buffer)); });

            if (got <= 0)
            {
                // A return of 0 marks the end of the folder. On an error, the names read so far
                // are kept along with the errno.
                listing.error = got < 0 ? errno : 0;
                break;
            }

            for (ssize_t offset = 0; offset < got;)
            {
                const auto* entry = reinterpret_cast<const struct dirent64*> (buffer + offset);
                const std::string name { entry->d_name };

                if (name != "." && name != "..")
                    listing.names.push_back (name);

                // Records vary in length, so each one is stepped over by its own d_reclen.
                offset += entry->d_reclen;
            }
        }

        close (fd);
        return listing;
    }

    std::optional<mode_t> currentUmask()
    {
        // The status file is a few kilobytes; the line sits near its start.
        constexpr size_t maxStatusSize = 16384;
        const auto fd = open (FilePath ("/proc/self/status"), O_RDONLY | O_CLOEXEC);

        if (fd < 0)
            return std::nullopt;

        std::string text (maxStatusSize, '\0');
        size_t filled = 0;

        while (filled < text.size())
        {
            const auto got = retryingInterrupted ([&] { return ::read (fd, &text[filled], text.size() - filled); });

            if (got <= 0)
                break;

            filled += (size_t) got;
        }

        close (fd);
        text.resize (filled);

        // The leading newline ties the match to the start of a line, so only the Umask field
        // itself is found.
        const std::string label { "\nUmask:" };
        const auto at = text.find (label);

        if (at == std::string::npos)
            return std::nullopt;

        mode_t mask = 0;
        auto digits = 0;

        for (auto i = at + label.size(); i < text.size() && text[i] != '\n'; ++i)
        {
            if (text[i] >= '0' && text[i] <= '7')
            {
                // Octal digits accumulate: "0022" gives 0, 0, 2 and then 18, which is 022. Blanks
                // are skipped, and any other character rejects the line.
                mask = (mode_t) (mask * 8 + (mode_t) (text[i] - '0'));
                ++digits;
            }
            else if (text[i] != ' ' && text[i] != '\t')
            {
                return std::nullopt;
            }
        }

        if (digits == 0 || mask > 0777)
            return std::nullopt;

        return mask;
    }

    std::optional<FilePath> removeAll (const FilePath& p)
    {
        struct stat info;

        // A path that is already gone counts as removed; any other lstat failure reports the path
        // itself.
        if (lstat (p, info) != 0)
            return errno == ENOENT ? std::nullopt : std::optional<FilePath> (p);

        if (! S_ISDIR (info.st_mode))
        {
            // Files and links are unlinked without following them. ENOENT means something else
            // removed the entry first.
            if (retryingInterrupted ([&] { return ::unlink (path (p)); }) == 0 || errno == ENOENT)
                return std::nullopt;

            return p;
        }

        makeOwnFolderWritable (p, info);

        // Names first, then removal: no folder stays open while the ones inside are removed.
        const auto listing = list (p);
        std::optional<FilePath> firstLeft;

        if (listing.error != 0)
            firstLeft = p;

        // Removal goes on after a failure so that as much as possible is gone, but only the first
        // path left behind is kept.
        for (const auto& name : listing.names)
            if (auto left = removeAll (p.getChild (name)); left.has_value() && ! firstLeft.has_value())
                firstLeft = left;

        if (firstLeft.has_value())
            return firstLeft;

        if (retryingInterrupted ([&] { return ::rmdir (path (p)); }) == 0 || errno == ENOENT)
            return std::nullopt;

        return p;
    }
std::optional<std::string> readRegularFile (const FilePath& file, size_t limit, int extraFlags)
{
    const auto fd = open (file, O_RDONLY | O_NONBLOCK | O_CLOEXEC | extraFlags);

    if (fd < 0)
        return std::nullopt;

    struct stat info {};
    std::optional<std::string> result;

    // Only a regular file of at most limit bytes is read. fstat on the open descriptor judges the
    // very file that was opened.
    if (retryingInterrupted ([&] { return ::fstat (fd, &info); }) == 0 && S_ISREG (info.st_mode)
         && info.st_size >= 0 && (unsigned long long) info.st_size <= limit)
    {
        // One byte more than the file's size, to notice a file that grew since fstat.
        std::string bytes ((size_t) info.st_size + 1, '\0');
        size_t filled = 0;
        bool failed = false;

        while (filled <= limit)
        {
            // The buffer doubles, capped at limit + 1, when the file has outgrown its fstat size.
            // With limit 10 and size 4, the 5-byte buffer fills and grows to 10; one more byte is
            // read, then the end, giving 6 bytes.
            if (filled == bytes.size())
                bytes.resize (std::min (limit + 1, bytes.size() * 2));

            const auto n = retryingInterrupted ([&] { return ::read (fd, &bytes[filled], bytes.size() - filled); });

            if (n <= 0)
            {
                failed = n < 0;
                break;
            }

            filled += (size_t) n;
        }

        // Filling past limit means the file grew beyond it, and a read error yields nothing, so in
        // both cases the result stays empty.
        if (! failed && filled <= limit)
        {
            bytes.resize (filled);
            result = std::move (bytes);
        }
    }

    close (fd);
    return result;
}
}
