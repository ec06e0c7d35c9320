/*
 * Checks an installed bundle against the entries that an InstallPlan reads from a payload pack
 * held in memory, and changes nothing on disk. verify() and holdsInstallOf() both run compare();
 * only holdsInstallOf() passes a umask, which adds a check of permission bits. compare() turns
 * each entry into a path under the install folder and checks it with lstat: its type, then size
 * and CRC-32 for a file or the target for a link. It also collects every expected path and its
 * folders. When the bundle is a real folder, findExtra() then walks it, within limits on entries
 * and depth, for names that no entry accounts for.
 */
#include "install/BundleVerifier.h"

#include "install/EntryWriter.h"
#include "install/FailureReasons.h"
#include "install/PosixFiles.h"
#include "install/InstallPlan.h"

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
    // Each read() asks for at most this many bytes, 64 KiB, so a large file is checked through one
    // fixed buffer.
    constexpr size_t chunkSize = 1 << 16;

    // Longer than any path the system takes.
    constexpr size_t maxLinkTargetLength = 4096;

    // The walk for extra files must end on any tree, even one that someone filled on purpose.
    constexpr int maxExtraEntries = 100000;
    // findExtra() starts at depth 1 on the bundle itself, so at most this many folder levels,
    // counting the bundle, are listed.
    constexpr int maxDepth = 64;

    using Kind = BundleVerifier::Difference::Kind;

    // Owns the descriptor and closes it in its destructor, so every early return in compareFile()
    // closes the file. O_NOFOLLOW makes the open fail when a link now stands where lstat saw a
    // regular file.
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
    juce::String compareFile (const PayloadPack::Entry& entry, const FilePath& file)
    {
        const OpenFile opened { file };
        struct stat info;

        // fstat runs on the open descriptor rather than the path, so the type and size checked are
        // those of the file that is then read.
        if (opened.get() < 0 || PosixFiles::retryingInterrupted ([&] { return ::fstat (opened.get(), &info); }) != 0)
            return "cannot be read (" + FailureReasons::forError (errno) + ")";

        // compareEntry() saw a regular file through lstat, but the path may have been replaced
        // since then; this checks the file that was actually opened.
        if (! S_ISREG (info.st_mode))
            return "not a file";

        // A wrong size settles the result without reading a single byte of content.
        if ((juce::int64) info.st_size != entry.size)
            return "different size";

        juce::HeapBlock<Bytef> chunk (chunkSize);
        // zlib gives the starting CRC-32 value for a null buffer, and each chunk then continues
        // it.
        uLong crc = crc32 (0, nullptr, 0);
        juce::int64 total = 0;

        // Reads no more than the entry's size, whatever the file grows to meanwhile.
        while (total < entry.size)
        {
            // For an entry of 100000 bytes, the first read asks for 65536 bytes and the second for
            // 34464.
            const auto wanted = (size_t) juce::jmin ((juce::int64) chunkSize, entry.size - total);
            const auto got = PosixFiles::retryingInterrupted ([&] { return ::read (opened.get(), chunk, wanted); });

            if (got < 0)
                return "cannot be read (" + FailureReasons::forError (errno) + ")";

            // The file has shrunk since fstat, so it ends before the entry's size is reached.
            if (got == 0)
                return "different size";

            crc = crc32 (crc, chunk, (uInt) got);
            total += got;
        }

        // Size and content both match when the CRC of exactly entry.size bytes equals the entry's
        // CRC.
        return crc == entry.crc ? juce::String() : "different content";
    }

    juce::String compareLink (const PayloadPack::Entry& entry, const FilePath& link)
    {
        // readlink writes no terminator, so the string is built from the returned length alone.
        // The buffer is one byte longer than maxLinkTargetLength.
        char buffer[maxLinkTargetLength + 1];
        const auto length = PosixFiles::retryingInterrupted ([&] { return ::readlink (PosixFiles::path (link), buffer, sizeof (buffer)); });

        // A link that cannot be read counts as a wrong target, not as a read error.
        if (length < 0 || std::string (buffer, (size_t) length) != entry.linkTarget)
            return "different link target";

        return {};
    }

    /** Why the thing at `file` is not what the entry describes; empty when it is. */
    juce::String compareEntry (const PayloadPack::Entry& entry, const FilePath& file, const struct stat& info)
    {
        // The type comes from lstat, so a link standing where a folder or file is expected is
        // reported as "not a folder" or "not a file".
        if (entry.isDirectory)
            return S_ISDIR (info.st_mode) ? juce::String() : "not a folder";

        if (entry.isSymbolicLink)
            return S_ISLNK (info.st_mode) ? compareLink (entry, file) : "not a symbolic link";

        return S_ISREG (info.st_mode) ? compareFile (entry, file) : "not a file";
    }

    /** Whether the permission bits are those an install under `umask` gives the entry (a
        link has none of its own). */
    bool hasInstalledMode (const PayloadPack::Entry& entry, const struct stat& info, mode_t umask)
    {
        // Links are always accepted here, since their permission bits are not compared.
        if (entry.isSymbolicLink)
            return true;

        // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the type.
        // For example, a creation mode of 0777 under umask 022 must give 0755 exactly.
        const auto created = entry.isDirectory ? PosixFiles::folderMode : EntryWriter::creationMode (entry);
        return (info.st_mode & 07777) == (created & ~umask);
    }

    /** Everything below `folder`, whose path from the install folder is `relative`, that is not
        expected; says where it stopped when a limit ended the search. */
    void findExtra (const FilePath& folder, const std::string& relative, const std::set<std::string>& expected,
                    int depth, int& entriesLeft, BundleVerifier::Report& report)
    {
        // entriesLeft is shared by reference across every level of recursion. Once it drops below
        // zero, each level still looping stops at its next name.
        for (const auto& name : PosixFiles::list (folder).names)
        {
            // Every name counts, expected or not. With the limit at 100000, the 100001st name ends
            // the search.
            if (--entriesLeft < 0)
            {
                report.extraSearchStoppedAt = juce::String (maxExtraEntries) + " entries";
                return;
            }

            const auto child = folder.getChild (name);
            const auto childRelative = relative + "/" + name;

            // An unexpected folder is still walked below, so everything inside it is reported as
            // extra too.
            if (expected.count (childRelative) == 0)
                report.differences.push_back ({ Kind::extra, child, {} });

            // Only real folders are descended into; anything else ends its branch here.
            if (! PosixFiles::isRealDirectory (child))
                continue;

            // Past maxDepth a folder is listed but not opened. Only the first depth stop is
            // recorded, but running out of entries later overwrites it.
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

// The bundle is the single name bundleName directly inside the install folder.
FilePath BundleVerifier::getBundle() const
{
    return installFolder.getChild (bundleName.toStdString());
}

BundleVerifier::Report BundleVerifier::verify (const void* archiveData, size_t archiveSize) const
{
    return compare (archiveData, archiveSize, std::nullopt);
}

// Passing the umask is what adds the permission check; any difference at all, including an extra
// file, makes this false.
bool BundleVerifier::holdsInstallOf (const void* archiveData, size_t archiveSize, mode_t umask) const
{
    return compare (archiveData, archiveSize, umask).isIntact();
}

BundleVerifier::Report BundleVerifier::compare (const void* archiveData, size_t archiveSize, std::optional<mode_t> umask) const
{
    Report report;
    // The plan gives each item's path relative to the bundle; an empty path is the bundle itself.
    const InstallPlan plan { archiveData, archiveSize, bundleName };
    std::vector<std::pair<const PayloadPack::Entry*, juce::String>> entries;

    // A path such as "Contents/a.so" under bundle "B" becomes "B/Contents/a.so". The same string
    // becomes both the expected-set key and the path under installFolder.
    for (const auto& item : plan.getItems())
        entries.emplace_back (item.entry, item.path.empty() ? bundleName
                                                            : bundleName + "/" + juce::String::fromUTF8 (item.path.data(), (int) item.path.size()));

    // On a damaged archive only result is set: numEntries stays 0, installed stays false, and
    // differences stays empty.
    if (! plan.isValid())
    {
        report.result = juce::Result::fail (FailureReasons::damagedArchive());
        return report;
    }

    report.numEntries = (int) entries.size();
    // When nothing is at the bundle's place, differences stays empty, but isIntact() is still
    // false through installed.
    report.installed = PosixFiles::exists (getBundle());

    if (! report.installed)
        return report;

    // A file's folders are expected even where the payload lists none.
    std::set<std::string> expected;

    for (const auto& [entry, path] : entries)
    {
        // Each path is inserted along with its parent folders, moving up one '/' at a time. The
        // loop stops at a part that is already present, since its ancestors are then present too,
        // or after the top-level name. For example, "B/C/d" adds "B/C/d", "B/C" and "B"; a later
        // "B/C/e" adds "B/C/e" and then stops at "B/C".
        for (auto part = path; part.isNotEmpty(); part = part.upToLastOccurrenceOf ("/", false, false))
            if (! expected.insert (part.toStdString()).second || ! part.containsChar ('/'))
                break;

        const auto file = installFolder.getChild (path.toStdString());
        struct stat info;

        // lstat does not follow links, so a link entry is checked as the link itself.
        if (PosixFiles::lstat (file, info) != 0)
        {
            // ENOTDIR means a parent folder on the path is now something else, so the entry counts
            // as missing.
            if (errno == ENOENT || errno == ENOTDIR)
                report.differences.push_back ({ Kind::missing, file, {} });
            else
                report.differences.push_back ({ Kind::changed, file, "cannot be read (" + FailureReasons::forError (errno) + ")" });

            continue;
        }

        // Permissions are only compared once type and content match, so each entry adds at most
        // one difference.
        if (auto reason = compareEntry (*entry, file, info); reason.isNotEmpty())
            report.differences.push_back ({ Kind::changed, file, reason });
        else if (umask.has_value() && ! hasInstalledMode (*entry, info, *umask))
            report.differences.push_back ({ Kind::changed, file, "different permissions" });
    }

    // The bundle is a folder when any entry is a folder or lies inside one. A bundle that is a
    // single file has no tree to search for extras.
    const auto bundleIsFolder = std::any_of (entries.begin(), entries.end(), [] (const auto& e)
    {
        return e.first->isDirectory || e.second.containsChar ('/');
    });

    // If the payload expects a folder but the bundle is not a real folder, that is already listed
    // as a difference and nothing is walked.
    if (bundleIsFolder && PosixFiles::isRealDirectory (getBundle()))
    {
        // Only the extra entries appended after this index are sorted, so missing and changed ones
        // keep the archive's order.
        const auto firstExtra = (std::ptrdiff_t) report.differences.size();
        auto entriesLeft = maxExtraEntries;
        // The walk starts with bundleName as the relative path, so its child paths have the same
        // form as the keys in expected.
        findExtra (getBundle(), bundleName.toStdString(), expected, 1, entriesLeft, report);

        std::sort (report.differences.begin() + firstExtra, report.differences.end(), [] (const auto& a, const auto& b)
        {
            return a.file < b.file;
        });
    }

    return report;
}
