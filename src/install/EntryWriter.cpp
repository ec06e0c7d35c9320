#include "install/EntryWriter.h"

#include "install/FailureReasons.h"
#include "install/PosixFiles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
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

    /** An open file that is closed exactly once; closing is checked, since a file system may
        report a failed write only there. */
    class OpenFile final
    {
    public:
        explicit OpenFile (int fileDescriptor) : fd (fileDescriptor) {}
        ~OpenFile()                 { if (fd >= 0) ::close (fd); }

        int get() const noexcept    { return fd; }

        bool close()                { return PosixFiles::close (std::exchange (fd, -1)); }

    private:
        int fd;

        JUCE_DECLARE_NON_COPYABLE (OpenFile)
    };

    bool writeAll (int fd, const void* data, size_t numBytes)
    {
        for (auto* p = static_cast<const char*> (data); numBytes > 0;)
        {
            const auto written = PosixFiles::retryingInterrupted ([&] { return ::write (fd, p, numBytes); });

            if (written < 0)
                return false;

            p += written;
            numBytes -= (size_t) written;
        }

        return true;
    }

    enum class Reserved { whole, notSupported };

    // Claiming the whole size first makes a full disk fail before any writing, and keeps the
    // file in one piece. File systems that cannot do it simply get written.
    juce::Result reserve (int fd, juce::int64 numBytes, Reserved& reserved)
    {
        reserved = Reserved::notSupported;

        if (numBytes == 0)
            return juce::Result::ok();

        if (PosixFiles::reserveRetryingInterrupted (fd, (off_t) numBytes) == 0)
        {
            reserved = Reserved::whole;
            return juce::Result::ok();
        }

        if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL)
            return juce::Result::ok();

        return failWithErrno();
    }

    /** The file's blocks, mapped for writing. Only for a file whose blocks are reserved:
        writing to a mapping of a file that cannot grow would end the process with SIGBUS. */
    class MappedFile final
    {
    public:
        MappedFile (int fd, size_t numBytes)
            : size (numBytes),
              address (::mmap (nullptr, numBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0))
        {
        }

        ~MappedFile()               { if (isValid()) ::munmap (address, size); }

        bool isValid() const        { return address != MAP_FAILED; }
        void* get() const           { return address; }

    private:
        size_t size;
        void* address;

        JUCE_DECLARE_NON_COPYABLE (MappedFile)
    };

    // Keeps the archive's dates, as other unzip tools do.
    void setModificationTime (int fd, juce::Time time)
    {
        const auto ms = time.toMilliseconds();
        const timespec stamp { (time_t) (ms / 1000), (long) (ms % 1000) * 1000000 };
        const timespec times[] { stamp, stamp };
        PosixFiles::retryingInterrupted ([&] { return ::futimens (fd, times); });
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

        if (PosixFiles::retryingInterrupted ([&] { return ::mkdir (PosixFiles::path (folder), PosixFiles::folderMode); }) == 0)
            continue;

        if (errno != EEXIST)
            return failWithErrno();

        if (! PosixFiles::isRealDirectory (folder))
            return juce::Result::fail (FailureReasons::damagedArchive());
    }

    return juce::Result::ok();
}

// The stored bits, given as the new file's mode: the kernel narrows them by the umask.
mode_t EntryWriter::creationMode (const ZipReader::Entry& entry)
{
    return entry.permissions != 0 ? (mode_t) entry.permissions : defaultFileMode;
}

juce::Result EntryWriter::write (const ZipReader::Entry& entry, const FilePath& target) const
{
    return entry.isSymbolicLink ? writeSymbolicLink (entry, target)
                                : writeFile (entry, target);
}

juce::Result EntryWriter::writeFile (const ZipReader::Entry& entry, const FilePath& target) const
{
    // O_EXCL: the target is new, so it cannot be a link leading elsewhere, nor an earlier
    // entry of the same name. Read access too, which mapping the file needs (the creating
    // open gets it whatever the stored mode says).
    OpenFile file { PosixFiles::open (target, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, creationMode (entry)) };

    if (file.get() < 0)
        return errno == EEXIST ? juce::Result::fail (FailureReasons::damagedArchive()) : failWithErrno();

    auto reserved = Reserved::notSupported;

    if (auto result = reserve (file.get(), entry.uncompressedSize, reserved); result.failed())
        return result;

    auto result = reserved == Reserved::whole ? inflateInPlace (entry, file.get())
                                              : inflateByChunks (entry, file.get());

    if (result.failed())
        return result;

    setModificationTime (file.get(), entry.modificationTime);

    // On disk before the bundle is swapped in, so a power cut cannot leave it empty.
    if (PosixFiles::fsyncRetryingInterrupted (file.get()) != 0)
        return failWithErrno();

    return file.close() ? juce::Result::ok() : failWithErrno();
}

juce::Result EntryWriter::inflateInPlace (const ZipReader::Entry& entry, int fd) const
{
    // The reserved file is as long as the entry: the whole entry inflates straight into the
    // page cache, with no buffer of its own and no write calls.
    const MappedFile mapping { fd, (size_t) entry.uncompressedSize };

    if (! mapping.isValid())
        return inflateByChunks (entry, fd);

    // Faulting the pages in with one call, in large pages where the file system has them,
    // costs less than one fault per small page while inflating. Kernels that know neither
    // advice fault the pages in one by one.
    ::madvise (mapping.get(), (size_t) entry.uncompressedSize, MADV_HUGEPAGE);
    ::madvise (mapping.get(), (size_t) entry.uncompressedSize, MADV_POPULATE_WRITE);

    return archive.readInto (entry, mapping.get()) ? juce::Result::ok()
                                                   : juce::Result::fail (FailureReasons::damagedArchive());
}

juce::Result EntryWriter::inflateByChunks (const ZipReader::Entry& entry, int fd) const
{
    int writeError = 0;
    const auto complete = archive.read (entry, [&] (const void* data, size_t numBytes)
    {
        if (writeAll (fd, data, numBytes))
            return true;

        writeError = errno;
        return false;
    });

    if (writeError != 0)
        return juce::Result::fail (FailureReasons::forError (writeError));

    return complete ? juce::Result::ok() : juce::Result::fail (FailureReasons::damagedArchive());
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

    if (PosixFiles::retryingInterrupted ([&] { return ::symlink (linkTarget.c_str(), PosixFiles::path (target)); }) == 0)
        return juce::Result::ok();

    return errno == EEXIST ? juce::Result::fail (FailureReasons::damagedArchive()) : failWithErrno();
}
