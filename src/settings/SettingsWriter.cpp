/*
 * Replaces a file's content atomically. Symbolic links are followed by hand to the final target,
 * and a refusal comes first if that target exists but is not a writable regular file. The content
 * then goes into a uniquely named hidden file beside the target, which takes over the target's
 * permission bits and is flushed, closed and renamed over it. Any failure after the new file is
 * created removes it again, so the target keeps its old content.
 */
#include "settings/SettingsWriter.h"

#include "settings/FileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <unistd.h>
#include <cstring>
#include <string>

namespace
{
    // The kernel's own limit for one path.
    constexpr int maxLinkHops = 40;

    // Attempts at a free name for the new file before giving up.
    constexpr int maxNameAttempts = 16;

    // `errno` is read when this is called, so it must come straight after the failing call.
    juce::Result failWithErrno (const FilePath& file)
    {
        return juce::Result::fail ("Could not write " + file.toDisplayString() + ": " + juce::String (std::strerror (errno)));
    }

    /** The file the path finally names, or an empty path for a loop of links. */
    FilePath resolveLinks (FilePath file)
    {
        for (int hop = 0; hop < maxLinkHops; ++hop)
        {
            char target[PATH_MAX];
            const auto length = ::readlink (file.getCString(), target, sizeof (target));

            // `readlink` fails on anything that is not a link, including a missing file, so that
            // path is the final one.
            if (length <= 0)
                return file;

            const std::string bytes (target, (size_t) length);
            // A relative link target is resolved against the folder of the link, not the working
            // folder.
            file = bytes[0] == '/' ? FilePath (bytes) : file.getParent().getChild (bytes);
        }

        // Forty hops without reaching a non-link is treated as a loop.
        return {};
    }

    // The mode-bit test catches a file with no write bit at all even for root; `access` covers the
    // ordinary permission check.
    bool isReadOnly (const std::string& path, const struct stat& info)
    {
        // A file nobody may write stays as it is even for root, whom access() always lets write.
        return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access (path.c_str(), W_OK) != 0;
    }

    bool writeAll (int fd, const juce::MemoryBlock& content)
    {
        auto* data = static_cast<const char*> (content.getData());

        for (size_t left = content.getSize(); left > 0;)
        {
            const auto count = ::write (fd, data, left);

            if (count < 0 && errno == EINTR)
                continue;

            // A zero-byte write would otherwise loop forever, so it counts as failure; a partial
            // write advances and retries the rest.
            if (count <= 0)
                return false;

            data += count;
            left -= (size_t) count;
        }

        return true;
    }
}

juce::Result SettingsWriter::replace (const FilePath& file, const juce::MemoryBlock& content)
{
    const auto target = resolveLinks (file);

    if (target.isEmpty())
        return juce::Result::fail (file.toDisplayString() + " is a loop of symbolic links");

    const auto& targetPath = target.getBytes();
    struct stat info {};
    const bool exists = ::stat (targetPath.c_str(), &info) == 0;

    if (exists && ! S_ISREG (info.st_mode))
        return juce::Result::fail (target.toDisplayString() + " is not a regular file");

    if (exists && isReadOnly (targetPath, info))
        return juce::Result::fail (target.toDisplayString() + " is read-only");

    // Beside the target, so that the rename stays on one file system and replaces it whole.
    std::string temporaryPath;
    int fd = -1;

    // A random 64-bit hex suffix makes collisions unlikely; only EEXIST retries, and 16 clashes in
    // a row end in failure.
    for (int attempt = 0; attempt < maxNameAttempts && fd < 0; ++attempt)
    {
        temporaryPath = target.getParent().getChild ("." + target.getFileName() + "."
                                                     + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).toStdString())
                              .getBytes();
        // O_EXCL with O_NOFOLLOW never opens an existing file or a link placed at the name, so
        // nothing but this new file is written.
        fd = ::open (temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

        if (fd < 0 && errno != EEXIST)
            return failWithErrno (target);
    }

    FileHandle handle (fd);

    if (! handle.isOpen())
        return failWithErrno (target);

    // Each step runs only if the one before succeeded. Permissions are copied first, and a new
    // target gets 0644 less the umask. fsync and a checked close come before the rename, so the
    // name points at the new content only once it is on disk.
    const bool written = (! exists || ::fchmod (handle.get(), info.st_mode & 0777) == 0)
                      && writeAll (handle.get(), content)
                      && ::fsync (handle.get()) == 0
                      && handle.close()
                      && ::rename (temporaryPath.c_str(), targetPath.c_str()) == 0;

    if (written)
        return juce::Result::ok();

    // The message is built before `unlink`, so unlink's own errno cannot replace the cause.
    const auto result = failWithErrno (target);
    ::unlink (temporaryPath.c_str());
    return result;
}
