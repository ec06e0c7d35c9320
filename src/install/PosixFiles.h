#pragma once

#include "install/FilePath.h"

#include <optional>
#include <sys/types.h>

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

    /** fsync(), tried again when a signal interrupts it: an interrupted sync says nothing
        about the disk. */
    int fsyncRetryingInterrupted (int fd);

    /** fallocate() from the start of the file, tried again when a signal interrupts it. */
    int reserveRetryingInterrupted (int fd, off_t numBytes);

    /** Removes what is at the path: a file, a link (not its target), or a folder with all it
        holds. Folders of the user's own that deny writing are made writable first, as their
        owner may.
        @returns the first path that could not be removed, or nothing when all is gone */
    std::optional<FilePath> removeAll (const FilePath& path);
}
