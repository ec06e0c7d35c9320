/*
 * Reads the dynamic loader's library cache into a map from each library name to the paths listed
 * for it. readSystem passes the fixed system path to readFile, which reads a bounded regular file
 * whole and hands the bytes to parse. parse finds the newer format's header, either at the start
 * or after the older format's entries, and keeps each entry whose two strings lie inside the
 * block. Every failure ends in an empty map rather than an error.
 */
#include "install/LibraryCache.h"

#include "install/PosixFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace
{
    constexpr char oldMagic[] = "ld.so-1.7.0";
    constexpr char newMagic[] = "glibc-ld.so.cache1.1";
    constexpr size_t oldHeaderSize = 16, oldEntrySize = 12;
    constexpr size_t newHeaderSize = 48, newEntrySize = 24;

    uint32_t readU32 (const uint8_t* bytes)
    {
        uint32_t value;
        std::memcpy (&value, bytes, sizeof (value));   // ldconfig writes the machine's own byte order
        return value;
    }

    /** A NUL-terminated string inside the block, or nothing. */
    bool stringAt (const uint8_t* data, size_t size, uint64_t offset, std::string& into)
    {
        // An offset at or past the end names nothing, so a damaged entry's offset is refused
        // before any pointer is formed from it.
        if (offset >= size)
            return false;

        const auto* start = reinterpret_cast<const char*> (data + offset);
        // The search stops at the block's end, so a string with no terminator inside the block is
        // refused rather than read past.
        const auto* end = static_cast<const char*> (std::memchr (start, 0, size - (size_t) offset));

        if (end == nullptr)
            return false;

        into.assign (start, (size_t) (end - start));
        return true;
    }
}

LibraryCache LibraryCache::readSystem()
{
    return readFile (juce::File ("/etc/ld.so.cache"));
}

LibraryCache LibraryCache::readFile (const juce::File& file)
{
    const auto fd = PosixFiles::open (FilePath { file }, O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return {};

    std::vector<uint8_t> bytes;
    struct stat info {};

    if (PosixFiles::retryingInterrupted ([&] { return ::fstat (fd, &info); }) == 0 && S_ISREG (info.st_mode) && (uint64_t) info.st_size <= maxBytes)
    {
        // One byte more than the size, to notice a file that grew since fstat.
        bytes.resize ((size_t) info.st_size + 1);
        size_t filled = 0;

        for (ssize_t got = 0; filled < bytes.size(); filled += (size_t) got)
            if ((got = PosixFiles::retryingInterrupted ([&] { return ::read (fd, bytes.data() + filled, bytes.size() - filled); })) <= 0)
                break;

        // If the extra byte was filled, the file grew, and everything is dropped. For a 100-byte
        // file, reading 101 bytes leaves 0 bytes; a shorter read keeps what came.
        bytes.resize (filled <= (size_t) info.st_size ? filled : 0);
    }

    ::close (fd);
    return parse (bytes.data(), bytes.size());
}

LibraryCache LibraryCache::parse (const void* data, size_t size)
{
    LibraryCache cache;
    auto* bytes = static_cast<const uint8_t*> (data);

    if (bytes == nullptr)
        return cache;

    // The older format comes first when both are written; the newer one follows its entries,
    // aligned to 8 bytes.
    size_t start = 0;

    if (size >= oldHeaderSize && std::memcmp (bytes, oldMagic, sizeof (oldMagic) - 1) == 0)
    {
        const uint64_t oldEntries = readU32 (bytes + 12);
        // Example: 3 older entries end at 16 + 3 × 12 = 52, which rounds up to 56. The clamp to
        // size keeps `size - start` from wrapping below zero.
        start = (size_t) std::min<uint64_t> (size, (oldHeaderSize + oldEntries * oldEntrySize + 7) & ~(uint64_t) 7);
    }

    if (size - start < newHeaderSize || std::memcmp (bytes + start, newMagic, sizeof (newMagic) - 1) != 0)
        return cache;

    // The entries' names are offsets from the newer format's header.
    const auto* base = bytes + start;
    const auto available = size - start;
    // The header's count is capped by what fits: 100 bytes available hold (100 - 48) / 24 = 2
    // entries, whatever the header claims.
    const auto count = std::min<uint64_t> (readU32 (base + 20), (available - newHeaderSize) / newEntrySize);

    for (uint64_t i = 0; i < count; ++i)
    {
        const auto* entry = base + newHeaderSize + i * newEntrySize;
        std::string name, path;

        // A name listed twice keeps every one of its paths, in file order.
        if (stringAt (base, available, readU32 (entry + 4), name) && stringAt (base, available, readU32 (entry + 8), path))
            cache.paths[name].push_back (path);
    }

    return cache;
}

std::vector<std::string> LibraryCache::find (const std::string& name) const
{
    const auto found = paths.find (name);
    return found != paths.end() ? found->second : std::vector<std::string>();
}
