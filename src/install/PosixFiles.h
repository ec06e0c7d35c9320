#pragma once

#include "install/FilePath.h"

#include <cerrno>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

/** The few file-system questions and changes the install engine makes without following a
    final symbolic link, which juce::File's own checks do follow (a dangling link would look
    absent), and on byte paths. */
namespace PosixFiles
{
    /** Every folder the engine makes; the umask narrows it, as for any new folder. */
    constexpr mode_t folderMode = 0777;

    /** True when anything, a broken symbolic link included, is at the path. */
    bool exists (const FilePath& path);

    /** True for a directory that is not a symbolic link. */
    bool isRealDirectory (const FilePath& path);

    /** True when the path leads to a directory, through links if need be. */
    bool isDirectory (const FilePath& path);

    /** The path as the system calls take it; valid as long as `path` is, so no temporary. */
    inline const char* path (const FilePath& p) noexcept  { return p.getCString(); }
    const char* path (const FilePath&&) = delete;

    /** Makes the folder and every missing folder above it.
        @returns 0, or the errno of the first that could not be made */
    int createFolders (const FilePath& folder);

    /** Makes a system call again for as long as a signal interrupts it. An interrupted call
        did nothing, and says nothing about the file; the signal may be anyone's (a debugger,
        a terminal resized, a handler installed without SA_RESTART), so every call the engine
        makes goes through here.
        @param call  a callable making one system call that returns -1 and sets errno on failure */
    template <typename Call>
    auto retryingInterrupted (Call&& call)
    {
        for (;;)
            if (const auto result = call(); result != -1 || errno != EINTR)
                return result;
    }

    /** fsync(), tried again when a signal interrupts it: an interrupted sync says nothing
        about the disk. */
    int fsyncRetryingInterrupted (int fd);

    /** fallocate() from the start of the file, tried again when a signal interrupts it. */
    int reserveRetryingInterrupted (int fd, off_t numBytes);

    /** open() with the flags and mode given, tried again when a signal interrupts it. */
    int open (const FilePath& path, int flags, mode_t mode = 0);

    /** close() for a descriptor that is done with. On Linux the descriptor is gone even when
        a signal interrupts the call, so that is no failure, and closing again could close a
        descriptor another thread has just been given. */
    bool close (int fd);

    /** lstat(), tried again when a signal interrupts it. */
    int lstat (const FilePath& path, struct stat& info);

    /** The whole file, when it is a regular file of at most `limit` bytes; nothing otherwise.
        It is opened without blocking, so a FIFO or a device in its place reads as nothing at
        once instead of waiting for a writer or never ending. `extraFlags` are added to the
        open (O_NOFOLLOW where a link must not be followed). */
    std::optional<std::string> readRegularFile (const FilePath& file, size_t limit, int extraFlags = 0);

    /** The names in a folder, "." and ".." left out, read as the bytes the system keeps. */
    struct Listing
    {
        std::vector<std::string> names;
        int error = 0;      // errno of what stopped the reading; 0 when every name was read
    };

    /** Reads a folder to its end, tried again wherever a signal interrupts it. */
    Listing list (const FilePath& folder);

    /** The process's umask, read without changing it (umask() would, for every thread at
        once); nothing where the kernel does not tell it (before Linux 4.7). */
    std::optional<mode_t> currentUmask();

    /** Removes what is at the path: a file, a link (not its target), or a folder with all it
        holds. Folders of the user's own that deny writing are made writable first, as their
        owner may.
        @returns the first path that could not be removed, or nothing when all is gone */
    std::optional<FilePath> removeAll (const FilePath& path);
}
