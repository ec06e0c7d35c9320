#include "install/EntryWriter.h"

#include "install/FailureReasons.h"
#include "install/PosixFiles.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace
{
    // For entries that store no permission bits.
    constexpr mode_t defaultFileMode = 0666;

    // A file's finished bytes go to the disk in steps of this much while the rest is decoded,
    // so that the sync at the end finds little left to write.
    constexpr size_t writebackStep = 8 << 20;

    using FailureReasons::failWithErrno;

    /** An open file that is closed exactly once; closing is checked, since a file system may
        report a failed write only there. */
    class OpenFile final
    {
    public:
        explicit OpenFile (int fileDescriptor) : fd (fileDescriptor) {}
        OpenFile (OpenFile&& other) noexcept : fd (std::exchange (other.fd, -1)) {}
        ~OpenFile()                 { if (fd >= 0) ::close (fd); }

        int get() const noexcept    { return fd; }

        bool close()                { return PosixFiles::close (std::exchange (fd, -1)); }

    private:
        int fd;

        JUCE_DECLARE_NON_COPYABLE (OpenFile)
    };

    /** An address range, unmapped exactly once. */
    class Mapping final
    {
    public:
        Mapping() = default;
        Mapping (void* start, size_t length) : address (start), size (length) {}
        Mapping (Mapping&& other) noexcept
            : address (std::exchange (other.address, MAP_FAILED)), size (other.size) {}
        Mapping& operator= (Mapping&& other) noexcept
        {
            std::swap (address, other.address);
            std::swap (size, other.size);
            return *this;
        }

        ~Mapping()                  { if (isValid() && size > 0) ::munmap (address, size); }

        bool isValid() const        { return address != MAP_FAILED; }
        char* get() const           { return static_cast<char*> (address); }

    private:
        void* address = MAP_FAILED;
        size_t size = 0;

        JUCE_DECLARE_NON_COPYABLE (Mapping)
    };

    bool writeAll (int fd, const char* data, size_t numBytes)
    {
        while (numBytes > 0)
        {
            const auto written = PosixFiles::retryingInterrupted ([&] { return ::write (fd, data, numBytes); });

            if (written < 0)
                return false;

            data += written;
            numBytes -= (size_t) written;
        }

        return true;
    }

    // Starts writeback of a finished range; the fsync at the end waits for it. Where the call
    // is not there the fsync writes it all, so its failure is no failure.
    void startWriteback (int fd, juce::int64 offset, juce::int64 length)
    {
        if (length > 0)
            PosixFiles::retryingInterrupted ([&] { return ::sync_file_range (fd, offset, length, SYNC_FILE_RANGE_WRITE); });
    }

    // Claiming the whole size first makes a full disk fail before any writing, and keeps the
    // file in one piece. File systems that cannot do it simply get written.
    juce::Result reserve (int fd, juce::int64 numBytes)
    {
        if (PosixFiles::reserveRetryingInterrupted (fd, (off_t) numBytes) == 0
             || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL)
            return juce::Result::ok();

        return failWithErrno();
    }

    // Keeps the payload's dates, as unpacking tools do.
    void setModificationTime (int fd, juce::Time time)
    {
        const auto ms = time.toMilliseconds();
        const timespec stamp { (time_t) (ms / 1000), (long) (ms % 1000) * 1000000 };
        const timespec times[] { stamp, stamp };
        PosixFiles::retryingInterrupted ([&] { return ::futimens (fd, times); });
    }

    /** Follows the decoder through the files: hands each large file's finished ranges to the
        disk, and counts the bytes done. Holds one file open at a time, so that a bundle of
        many files needs no more descriptors than one of a few. */
    class WritebackTracker final
    {
    public:
        WritebackTracker (const std::vector<EntryWriter::File>& f, std::atomic<std::int64_t>* written)
            : files (f), bytesWritten (written) {}

        void decodedUpTo (size_t position)
        {
            for (; next < files.size(); ++next)
            {
                const auto& entry = *files[next].entry;
                const auto done = (juce::int64) std::min ((size_t) entry.size, position - std::min (position, entry.contentOffset));
                const auto finished = done == entry.size;

                // Small files are left to the sync at the end: a call of their own costs more.
                if (done - startedUpTo >= (juce::int64) writebackStep || (finished && startedUpTo > 0))
                {
                    if (! current.has_value())
                        current.emplace (PosixFiles::open (files[next].target, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));

                    startWriteback (current->get(), startedUpTo, done - startedUpTo);
                    count (done - startedUpTo);
                    startedUpTo = done;
                }

                if (! finished)
                    break;

                count (done - startedUpTo);
                current.reset();
                startedUpTo = 0;
            }
        }

    private:
        void count (juce::int64 numBytes)
        {
            if (bytesWritten != nullptr && numBytes > 0)
                *bytesWritten += numBytes;
        }

        const std::vector<EntryWriter::File>& files;
        std::atomic<std::int64_t>* bytesWritten;
        std::optional<OpenFile> current;
        juce::int64 startedUpTo = 0;
        size_t next = 0;
    };

    /** A base part's content, decoded for the parts compressed against it: in shared memory
        that is no heap of the process, or on the heap where that cannot be had. Decoded once
        for all the formats a run installs side by side, and freed when the last is done. */
    class DecodedBase final
    {
    public:
        /** The base of that part, decoded by whichever format's thread asked first. */
        static std::shared_ptr<DecodedBase> of (const PayloadPack& pack, const PayloadPack::Part& base)
        {
            std::shared_ptr<DecodedBase> decoded;

            {
                static std::mutex mutex;
                static std::map<const void*, std::weak_ptr<DecodedBase>> shared;
                const std::lock_guard<std::mutex> lock (mutex);
                auto& slot = shared[base.frame];
                decoded = slot.lock();

                if (decoded == nullptr)
                {
                    decoded = std::make_shared<DecodedBase>();
                    slot = decoded;
                }

                // Forget the bases no run holds any more (this one is held).
                for (auto i = shared.begin(); i != shared.end();)
                    i = i->second.expired() ? shared.erase (i) : std::next (i);
            }

            // The others wait here until the first has decoded it.
            std::call_once (decoded->once, [&] { decoded->decode (pack, base); });
            return decoded;
        }

        /** Null when the base could not be decoded. */
        const char* get() const     { return content; }

    private:
        void decode (const PayloadPack& pack, const PayloadPack::Part& base)
        {
            const auto length = std::max<size_t> (base.contentSize, 1);
            const auto fd = ::memfd_create ("qm-payload-base", MFD_CLOEXEC);

            if (fd >= 0)
            {
                if (::ftruncate (fd, (off_t) length) == 0)
                    mapping = Mapping { ::mmap (nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), length };

                // Its pages in one call rather than a fault each; where the kernel cannot, by faults.
               #ifdef MADV_POPULATE_WRITE
                if (mapping.isValid())
                    ::madvise (mapping.get(), length, MADV_POPULATE_WRITE);
               #endif

                ::close (fd);
            }

            char* destination = mapping.isValid() ? mapping.get() : nullptr;

            if (destination == nullptr)
            {
                heap.allocate (length, false);
                destination = heap.get();
            }

            if (destination != nullptr && pack.decode (base, nullptr, destination))
                content = destination;
        }

        std::once_flag once;
        Mapping mapping;
        juce::HeapBlock<char> heap;
        const char* content = nullptr;
    };
}

//==============================================================================
EntryWriter::EntryWriter (const PayloadPack& packToRead, const PayloadPack::Part& partToWrite)
    : pack (packToRead), part (partToWrite)
{
}

juce::Result EntryWriter::createFolders (const FilePath& root, const std::string& relativePath)
{
    auto folder = root;

    for (size_t start = 0; start < relativePath.size();)
    {
        const auto end = std::min (relativePath.find ('/', start), relativePath.size());
        const auto partName = relativePath.substr (start, end - start);
        start = end + 1;

        if (partName.empty())
            continue;

        folder = folder.getChild (partName);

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
mode_t EntryWriter::creationMode (const PayloadPack::Entry& entry)
{
    return entry.permissions != 0 ? (mode_t) entry.permissions : defaultFileMode;
}

juce::Result EntryWriter::writeSymbolicLink (const PayloadPack::Entry& entry, const FilePath& target)
{
    // The target is bytes, as the system keeps it; the reader has refused a NUL in it.
    if (PosixFiles::retryingInterrupted ([&] { return ::symlink (entry.linkTarget.c_str(), PosixFiles::path (target)); }) == 0)
        return juce::Result::ok();

    return errno == EEXIST ? juce::Result::fail (FailureReasons::damagedArchive()) : failWithErrno();
}

juce::Result EntryWriter::writeFiles (const std::vector<File>& files, Counters counters) const
{
    for (const auto& file : files)
    {
        // O_EXCL: the target is new, so it cannot be a link leading elsewhere, nor an earlier
        // entry of the same name.
        OpenFile created { PosixFiles::open (file.target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                             creationMode (*file.entry)) };

        if (created.get() < 0)
            return errno == EEXIST ? juce::Result::fail (FailureReasons::damagedArchive()) : failWithErrno();

        if (file.entry->size > 0)
            if (auto result = reserve (created.get(), file.entry->size); result.failed())
                return result;

        if (! created.close())
            return failWithErrno();
    }

    std::shared_ptr<DecodedBase> base;

    if (part.base >= 0)
    {
        base = DecodedBase::of (pack, pack.getParts()[(size_t) part.base]);

        if (base->get() == nullptr)
            return juce::Result::fail (FailureReasons::damagedArchive());
    }

    // Every part is decoded in pieces and written with write(): page-cache pages are filled by
    // copying, never faulted in through a mapping and zeroed first, and handing finished ranges
    // to the disk changes no mapping.
    WritebackTracker tracker { files, counters.bytesWritten };

    if (auto result = writeByPieces (files, base != nullptr ? base->get() : nullptr,
                                     [&tracker] (size_t position) { tracker.decodedUpTo (position); });
         result.failed())
        return result;

    tracker.decodedUpTo (part.contentSize);

    for (const auto& file : files)
    {
        OpenFile written { PosixFiles::open (file.target, O_RDONLY | O_NOFOLLOW | O_CLOEXEC) };

        if (written.get() < 0)
            return failWithErrno();

        setModificationTime (written.get(), file.entry->modificationTime);

        // On disk before the bundle is swapped in, so a power cut cannot leave it empty.
        if (PosixFiles::fsyncRetryingInterrupted (written.get()) != 0 || ! written.close())
            return failWithErrno();

        if (counters.filesSynced != nullptr)
            ++*counters.filesSynced;
    }

    return juce::Result::ok();
}

juce::Result EntryWriter::writeByPieces (const std::vector<File>& files, const void* baseContent,
                                         const std::function<void (size_t)>& written) const
{
    // Each piece goes to the files it covers, the padding nowhere; one file is open at a time.
    size_t position = 0, current = 0;
    std::optional<OpenFile> open;
    juce::uint32 crc = 0;
    int writeError = 0;
    auto damaged = false;

    const auto complete = pack.decodeByPieces (part, baseContent, [&] (const void* data, size_t numBytes)
    {
        const auto* bytes = static_cast<const char*> (data);
        const auto end = position + numBytes;

        for (; current < files.size() && files[current].entry->contentOffset < end; ++current)
        {
            const auto& entry = *files[current].entry;
            const auto fileEnd = entry.contentOffset + (size_t) entry.size;
            const auto from = std::max (position, entry.contentOffset);
            const auto to = std::min (end, fileEnd);

            if (from < to)
            {
                if (! open.has_value())
                    open.emplace (PosixFiles::open (files[current].target, O_WRONLY | O_NOFOLLOW | O_CLOEXEC));

                crc = libdeflate_crc32 (crc, bytes + (from - position), to - from);

                if (open->get() < 0 || ! writeAll (open->get(), bytes + (from - position), to - from))
                {
                    writeError = errno;
                    return false;
                }
            }

            if (to < fileEnd)
                break;

            if (crc != entry.crc)
            {
                damaged = true;
                return false;
            }

            if (open.has_value() && ! open->close())
            {
                writeError = errno;
                return false;
            }

            open.reset();
            crc = 0;
        }

        position = end;
        written (position);
        return true;
    });

    if (writeError != 0)
        return juce::Result::fail (FailureReasons::forError (writeError));

    // Empty files at the very end get no piece of their own.
    while (complete && current < files.size() && files[current].entry->size == 0 && files[current].entry->crc == 0)
        ++current;

    if (damaged || ! complete || current != files.size())
        return juce::Result::fail (FailureReasons::damagedArchive());

    return juce::Result::ok();
}
