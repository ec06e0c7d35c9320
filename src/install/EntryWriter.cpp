#include "install/EntryWriter.h"

#include "install/FailureReasons.h"
#include "install/PosixFiles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
    // For entries that store no permission bits.
    constexpr mode_t defaultFileMode = 0666;

    // Longer than any path the system takes; a link entry beyond it is not a link.
    constexpr size_t maxLinkTargetLength = 4096;

    using FailureReasons::failWithErrno;

    // The stored bits, given as the new file's mode: the kernel narrows them by the umask.
    mode_t creationMode (const ZipReader::Entry& entry)
    {
        return entry.permissions != 0 ? (mode_t) entry.permissions : defaultFileMode;
    }

    /** An open file that is closed exactly once; closing is checked, since a file system may
        report a failed write only there. */
    class OpenFile final
    {
    public:
        explicit OpenFile (int fileDescriptor) : fd (fileDescriptor) {}
        ~OpenFile()                 { if (fd >= 0) ::close (fd); }

        int get() const noexcept    { return fd; }

        bool close()                { return ::close (std::exchange (fd, -1)) == 0; }

    private:
        int fd;

        JUCE_DECLARE_NON_COPYABLE (OpenFile)
    };

    bool writeAll (int fd, const void* data, size_t numBytes)
    {
        for (auto* p = static_cast<const char*> (data); numBytes > 0;)
        {
            const auto written = ::write (fd, p, numBytes);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                return false;
            }

            p += written;
            numBytes -= (size_t) written;
        }

        return true;
    }

    // Claiming the whole size first makes a full disk fail before any writing, and keeps the
    // file in one piece. File systems that cannot do it simply get written.
    juce::Result reserve (int fd, juce::int64 numBytes)
    {
        if (numBytes == 0 || ::fallocate (fd, 0, 0, (off_t) numBytes) == 0)
            return juce::Result::ok();

        if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL)
            return juce::Result::ok();

        return failWithErrno();
    }

    // Keeps the archive's dates, as other unzip tools do.
    void setModificationTime (int fd, juce::Time time)
    {
        const auto ms = time.toMilliseconds();
        const timespec stamp { (time_t) (ms / 1000), (long) (ms % 1000) * 1000000 };
        const timespec times[] { stamp, stamp };
        ::futimens (fd, times);
    }
}

EntryWriter::EntryWriter (const ZipReader& archiveToRead) : archive (archiveToRead) {}

juce::Result EntryWriter::createFolders (const FilePath& root, const std::string& relativePath)
{
    auto folder = root;

    for (size_t start = 0; start < relativePath.size();)
    {
        const auto end = std::min (relativePath.find ('/', start), relativePath.size());
        const auto part = relativePath.substr (start, end - start);
        start = end + 1;

        if (part.empty())
            continue;

        folder = folder.getChild (part);

        if (::mkdir (PosixFiles::path (folder), PosixFiles::folderMode) == 0)
            continue;

        if (errno != EEXIST)
            return failWithErrno();

        if (! PosixFiles::isRealDirectory (folder))
            return juce::Result::fail (FailureReasons::damagedArchive());
    }

    return juce::Result::ok();
}

juce::Result EntryWriter::write (const ZipReader::Entry& entry, const FilePath& target) const
{
    return entry.isSymbolicLink ? writeSymbolicLink (entry, target)
                                : writeFile (entry, target);
}

juce::Result EntryWriter::writeFile (const ZipReader::Entry& entry, const FilePath& target) const
{
    // O_EXCL: the target is new, so it cannot be a link leading elsewhere, nor an earlier
    // entry of the same name.
    OpenFile file { ::open (PosixFiles::path (target), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, creationMode (entry)) };

    if (file.get() < 0)
        return errno == EEXIST ? juce::Result::fail (FailureReasons::damagedArchive()) : failWithErrno();

    if (auto reserved = reserve (file.get(), entry.uncompressedSize); reserved.failed())
        return reserved;

    int writeError = 0;
    const auto complete = archive.read (entry, [&] (const void* data, size_t numBytes)
    {
        if (writeAll (file.get(), data, numBytes))
            return true;

        writeError = errno;
        return false;
    });

    if (writeError != 0)
        return juce::Result::fail (FailureReasons::forError (writeError));

    if (! complete)
        return juce::Result::fail (FailureReasons::damagedArchive());

    setModificationTime (file.get(), entry.modificationTime);
    return file.close() ? juce::Result::ok() : failWithErrno();
}

juce::Result EntryWriter::writeSymbolicLink (const ZipReader::Entry& entry, const FilePath& target) const
{
    // The target is bytes, as the system keeps it; a NUL would cut it short.
    std::string linkTarget;
    const auto complete = archive.read (entry, [&] (const void* data, size_t numBytes)
    {
        if (linkTarget.size() + numBytes > maxLinkTargetLength)
            return false;

        linkTarget.append (static_cast<const char*> (data), numBytes);
        return true;
    });

    if (! complete || linkTarget.empty() || linkTarget.find ('\0') != std::string::npos)
        return juce::Result::fail (FailureReasons::damagedArchive());

    if (::symlink (linkTarget.c_str(), PosixFiles::path (target)) == 0)
        return juce::Result::ok();

    return errno == EEXIST ? juce::Result::fail (FailureReasons::damagedArchive()) : failWithErrno();
}
