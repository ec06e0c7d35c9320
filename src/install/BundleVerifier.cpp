#include "install/BundleVerifier.h"

#include "install/EntryWriter.h"
#include "install/FailureReasons.h"
#include "install/PosixFiles.h"
#include "install/ZipReader.h"

#include <algorithm>
#include <dirent.h>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace
{
    constexpr size_t chunkSize = 1 << 16;

    // Longer than any path the system takes; the engine refuses longer link entries too.
    constexpr size_t maxLinkTargetLength = 4096;

    // The walk for extra files must end on any tree, even one that someone filled on purpose.
    constexpr int maxExtraEntries = 100000;
    constexpr int maxDepth = 64;

    using Kind = BundleVerifier::Difference::Kind;

    /** The entry's path without a folder's trailing '/', or empty when it is not a plain
        relative path inside the bundle. */
    juce::String pathInBundle (const juce::String& name, const juce::String& bundleName)
    {
        const auto path = name.endsWithChar ('/') ? name.dropLastCharacters (1) : name;
        const auto parts = juce::StringArray::fromTokens (path, "/", "");

        if (parts.isEmpty() || parts[0] != bundleName)
            return {};

        for (const auto& part : parts)
            if (part.isEmpty() || part == "." || part == "..")
                return {};

        return path;
    }

    class OpenFile final
    {
    public:
        explicit OpenFile (const FilePath& file)
            // Non-blocking, so that a pipe put in a file's place cannot hold the check up.
            : fd (PosixFiles::open (file, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)) {}

        ~OpenFile()                 { if (fd >= 0) ::close (fd); }

        int get() const noexcept    { return fd; }

    private:
        int fd;

        JUCE_DECLARE_NON_COPYABLE (OpenFile)
    };

    /** Why a regular file differs from its entry, or empty when it does not. */
    juce::String compareFile (const ZipReader::Entry& entry, const FilePath& file)
    {
        const OpenFile opened { file };
        struct stat info;

        if (opened.get() < 0 || PosixFiles::retryingInterrupted ([&] { return ::fstat (opened.get(), &info); }) != 0)
            return "cannot be read (" + FailureReasons::forError (errno) + ")";

        if (! S_ISREG (info.st_mode))
            return "not a file";

        if ((juce::int64) info.st_size != entry.uncompressedSize)
            return "different size";

        juce::HeapBlock<Bytef> chunk (chunkSize);
        uLong crc = crc32 (0, nullptr, 0);
        juce::int64 total = 0;

        // Reads no more than the entry's size, whatever the file grows to meanwhile.
        while (total < entry.uncompressedSize)
        {
            const auto wanted = (size_t) juce::jmin ((juce::int64) chunkSize, entry.uncompressedSize - total);
            const auto got = PosixFiles::retryingInterrupted ([&] { return ::read (opened.get(), chunk, wanted); });

            if (got < 0)
                return "cannot be read (" + FailureReasons::forError (errno) + ")";

            if (got == 0)
                return "different size";

            crc = crc32 (crc, chunk, (uInt) got);
            total += got;
        }

        return crc == entry.crc ? juce::String() : "different content";
    }

    juce::String compareLink (const ZipReader& archive, const ZipReader::Entry& entry, const FilePath& link)
    {
        juce::MemoryOutputStream expected;
        archive.read (entry, [&] (const void* data, size_t numBytes)
        {
            return expected.getDataSize() + numBytes <= maxLinkTargetLength && expected.write (data, numBytes);
        });

        char buffer[maxLinkTargetLength + 1];
        const auto length = PosixFiles::retryingInterrupted ([&] { return ::readlink (PosixFiles::path (link), buffer, sizeof (buffer)); });

        if (length < 0 || std::string (buffer, (size_t) length)
                             != std::string (static_cast<const char*> (expected.getData()), expected.getDataSize()))
            return "different link target";

        return {};
    }

    /** Why the thing at `file` is not what the entry describes; empty when it is. */
    juce::String compareEntry (const ZipReader& archive, const ZipReader::Entry& entry,
                               const FilePath& file, const struct stat& info)
    {
        if (entry.isDirectory)
            return S_ISDIR (info.st_mode) ? juce::String() : "not a folder";

        if (entry.isSymbolicLink)
            return S_ISLNK (info.st_mode) ? compareLink (archive, entry, file) : "not a symbolic link";

        return S_ISREG (info.st_mode) ? compareFile (entry, file) : "not a file";
    }

    /** Whether the permission bits are those an install under `umask` gives the entry (a
        link has none of its own). */
    bool hasInstalledMode (const ZipReader::Entry& entry, const struct stat& info, mode_t umask)
    {
        if (entry.isSymbolicLink)
            return true;

        const auto created = entry.isDirectory ? PosixFiles::folderMode : EntryWriter::creationMode (entry);
        return (info.st_mode & 07777) == (created & ~umask);
    }

    /** Everything below `folder`, whose path from the install folder is `relative`, that is not
        expected; says where it stopped when a limit ended the search. */
    void findExtra (const FilePath& folder, const std::string& relative, const std::set<std::string>& expected,
                    int depth, int& entriesLeft, BundleVerifier::Report& report)
    {
        for (const auto& name : PosixFiles::list (folder).names)
        {
            if (--entriesLeft < 0)
            {
                report.extraSearchStoppedAt = juce::String (maxExtraEntries) + " entries";
                return;
            }

            const auto child = folder.getChild (name);
            const auto childRelative = relative + "/" + name;

            if (expected.count (childRelative) == 0)
                report.differences.push_back ({ Kind::extra, child, {} });

            if (! PosixFiles::isRealDirectory (child))
                continue;

            if (depth < maxDepth)
                findExtra (child, childRelative, expected, depth + 1, entriesLeft, report);
            else if (report.extraSearchStoppedAt.isEmpty())
                report.extraSearchStoppedAt = juce::String (maxDepth) + " nested folders";
        }
    }
}

BundleVerifier::BundleVerifier (FilePath folder, juce::String name)
    : installFolder (std::move (folder)), bundleName (std::move (name))
{
}

FilePath BundleVerifier::getBundle() const
{
    return installFolder.getChild (bundleName.toStdString());
}

BundleVerifier::Report BundleVerifier::verify (const void* archiveData, size_t archiveSize) const
{
    return compare (archiveData, archiveSize, std::nullopt);
}

bool BundleVerifier::holdsInstallOf (const void* archiveData, size_t archiveSize, mode_t umask) const
{
    return compare (archiveData, archiveSize, umask).isIntact();
}

BundleVerifier::Report BundleVerifier::compare (const void* archiveData, size_t archiveSize, std::optional<mode_t> umask) const
{
    Report report;
    const ZipReader archive { archiveData, archiveSize };
    std::vector<std::pair<const ZipReader::Entry*, juce::String>> entries;

    for (const auto& entry : archive.getEntries())
        entries.emplace_back (&entry, pathInBundle (entry.name, bundleName));

    const auto isDamaged = [] (const auto& e) { return e.second.isEmpty(); };

    if (! archive.isValid() || entries.empty() || std::any_of (entries.begin(), entries.end(), isDamaged))
    {
        report.result = juce::Result::fail (FailureReasons::damagedArchive());
        return report;
    }

    report.numEntries = (int) entries.size();
    report.installed = PosixFiles::exists (getBundle());

    if (! report.installed)
        return report;

    // Zip tools may leave out folder entries: a file's folders are expected all the same.
    std::set<std::string> expected;

    for (const auto& [entry, path] : entries)
    {
        for (auto part = path; part.isNotEmpty(); part = part.upToLastOccurrenceOf ("/", false, false))
            if (! expected.insert (part.toStdString()).second || ! part.containsChar ('/'))
                break;

        const auto file = installFolder.getChild (path.toStdString());
        struct stat info;

        if (PosixFiles::lstat (file, info) != 0)
        {
            if (errno == ENOENT || errno == ENOTDIR)
                report.differences.push_back ({ Kind::missing, file, {} });
            else
                report.differences.push_back ({ Kind::changed, file, "cannot be read (" + FailureReasons::forError (errno) + ")" });

            continue;
        }

        if (auto reason = compareEntry (archive, *entry, file, info); reason.isNotEmpty())
            report.differences.push_back ({ Kind::changed, file, reason });
        else if (umask.has_value() && ! hasInstalledMode (*entry, info, *umask))
            report.differences.push_back ({ Kind::changed, file, "different permissions" });
    }

    const auto bundleIsFolder = std::any_of (entries.begin(), entries.end(), [] (const auto& e)
    {
        return e.first->isDirectory || e.second.containsChar ('/');
    });

    if (bundleIsFolder && PosixFiles::isRealDirectory (getBundle()))
    {
        const auto firstExtra = (std::ptrdiff_t) report.differences.size();
        auto entriesLeft = maxExtraEntries;
        findExtra (getBundle(), bundleName.toStdString(), expected, 1, entriesLeft, report);

        std::sort (report.differences.begin() + firstExtra, report.differences.end(), [] (const auto& a, const auto& b)
        {
            return a.file < b.file;
        });
    }

    return report;
}
