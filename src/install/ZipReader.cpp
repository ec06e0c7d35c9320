#include "install/ZipReader.h"

#include "install/Utf8Text.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <memory>

namespace
{
    // Record signatures and fixed header sizes of the zip format.
    constexpr juce::uint32 endOfDirectorySignature = 0x06054b50;
    constexpr juce::uint32 directoryEntrySignature = 0x02014b50;
    constexpr juce::uint32 localHeaderSignature    = 0x04034b50;
    constexpr size_t endOfDirectorySize = 22;
    constexpr size_t directoryEntrySize = 46;
    constexpr size_t localHeaderSize    = 30;
    constexpr size_t maxCommentSize     = 0xffff;

    constexpr juce::uint16 encryptedFlag = 1;
    constexpr juce::uint16 methodStored = 0, methodDeflated = 8;
    constexpr int unixHost = 3;
    constexpr juce::uint32 fileTypeMask = 0170000, symbolicLinkType = 0120000;

    // Read, write and execute for owner, group and others: never setuid, setgid or sticky.
    constexpr juce::uint32 permissionMask = 0777;

    // Deflate expands at most about 1032 times (258 bytes from each 2-bit code): an entry that
    // claims more is damaged, and believing it would reserve disk and memory for nothing.
    constexpr juce::uint64 maxDeflateExpansion = 1032;

    // Big enough that inflating is not slowed by the writes; small enough to stay in cache.
    constexpr size_t chunkSize = 1 << 20;

    juce::uint16 read16 (const juce::uint8* p) noexcept
    {
        return (juce::uint16) (p[0] | (p[1] << 8));
    }

    juce::uint32 read32 (const juce::uint8* p) noexcept
    {
        return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8)
             | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
    }

    // MS-DOS date and time, in local time as zip tools write them.
    juce::Time fromDosTime (juce::uint16 time, juce::uint16 date)
    {
        return { 1980 + (date >> 9), ((date >> 5) & 15) - 1, date & 31,
                 time >> 11, (time >> 5) & 63, (time & 31) * 2, 0, true };
    }
}

ZipReader::ZipReader (const void* archiveData, size_t archiveSize)
    : bytes (static_cast<const juce::uint8*> (archiveData)),
      size (archiveData != nullptr ? archiveSize : 0)
{
    valid = parse();

    if (! valid)
        entries.clear();
}

bool ZipReader::parse()
{
    if (size < endOfDirectorySize)
        return false;

    // The end record sits at the very end, followed only by its own comment: a signature counts
    // only where the comment length it gives reaches exactly to the end.
    const auto lowest = size - endOfDirectorySize - juce::jmin (maxCommentSize, size - endOfDirectorySize);

    for (auto pos = size - endOfDirectorySize + 1; pos-- > lowest;)
    {
        const auto* record = bytes + pos;

        if (read32 (record) != endOfDirectorySignature
             || pos + endOfDirectorySize + read16 (record + 20) != size)
            continue;

        const auto numEntries = read16 (record + 10);
        const size_t directorySize = read32 (record + 12);
        const size_t directoryOffset = read32 (record + 16);

        // Split archives and zip64 are not ours to unpack.
        if (read16 (record + 4) != 0 || read16 (record + 6) != 0 || read16 (record + 8) != numEntries
             || directoryOffset > pos || directorySize > pos - directoryOffset)
            return false;

        return parseCentralDirectory (directoryOffset, directorySize, numEntries);
    }

    return false;
}

bool ZipReader::parseCentralDirectory (size_t offset, size_t length, int numEntries)
{
    // Entry data lies before the directory.
    const auto dataEnd = offset;
    const auto end = offset + length;

    for (int i = 0; i < numEntries; ++i)
    {
        if (offset + directoryEntrySize > end)
            return false;

        const auto* record = bytes + offset;
        const auto flags = read16 (record + 8);
        const auto method = read16 (record + 10);
        const size_t nameLength = read16 (record + 28);
        const size_t recordLength = directoryEntrySize + nameLength + read16 (record + 30) + read16 (record + 32);

        if (read32 (record) != directoryEntrySignature || offset + recordLength > end
             || (flags & encryptedFlag) != 0 || (method != methodStored && method != methodDeflated))
            return false;

        // A name is taken only as the exact text it is, before anything splits it into a path.
        const std::string name { reinterpret_cast<const char*> (record + directoryEntrySize), nameLength };

        if (! Utf8Text::isPlainName (name))
            return false;

        const auto isUnix = (read16 (record + 4) >> 8) == unixHost;
        const auto unixMode = read32 (record + 38) >> 16;

        Entry entry;
        entry.name = juce::String (juce::CharPointer_UTF8 (name.data()), juce::CharPointer_UTF8 (name.data() + name.size()));
        entry.isDirectory = entry.name.endsWithChar ('/');
        entry.isSymbolicLink = isUnix && (unixMode & fileTypeMask) == symbolicLinkType;
        entry.permissions = isUnix ? unixMode & permissionMask : 0;
        entry.modificationTime = fromDosTime (read16 (record + 12), read16 (record + 14));
        entry.crc = read32 (record + 16);
        entry.compressedSize = read32 (record + 20);
        entry.uncompressedSize = read32 (record + 24);
        entry.isDeflated = method == methodDeflated;

        // The data follows the entry's local header, whose variable part may differ in length.
        const size_t localOffset = read32 (record + 42);

        if (localOffset + localHeaderSize > dataEnd || read32 (bytes + localOffset) != localHeaderSignature)
            return false;

        const auto dataOffset = localOffset + localHeaderSize
                                  + read16 (bytes + localOffset + 26) + read16 (bytes + localOffset + 28);

        if (dataOffset > dataEnd || entry.compressedSize > dataEnd - dataOffset
             || (! entry.isDeflated && entry.compressedSize != (size_t) entry.uncompressedSize)
             || (juce::uint64) entry.uncompressedSize > ((juce::uint64) entry.compressedSize + 1) * maxDeflateExpansion)
            return false;

        entry.data = bytes + dataOffset;
        entries.push_back (std::move (entry));
        offset += recordLength;
    }

    return true;
}

bool ZipReader::read (const Entry& entry, const Sink& sink) const
{
    if (entry.isDeflated)
        return readDeflated (entry, sink);

    // Stored data goes to the sink as it lies in the archive.
    for (size_t done = 0; done < entry.compressedSize;)
    {
        const auto n = juce::jmin (chunkSize, entry.compressedSize - done);

        if (! sink (entry.data + done, n))
            return false;

        done += n;
    }

    return crc32 (0, entry.data, (uInt) entry.compressedSize) == entry.crc;
}

bool ZipReader::readDeflated (const Entry& entry, const Sink& sink) const
{
    z_stream stream {};

    // Negative window bits: raw deflate data, as zip stores it.
    if (inflateInit2 (&stream, -MAX_WBITS) != Z_OK)
        return false;

    juce::HeapBlock<Bytef> chunk (chunkSize);
    stream.next_in = const_cast<Bytef*> (entry.data);
    stream.avail_in = (uInt) entry.compressedSize;

    uLong crc = 0;
    juce::int64 total = 0;
    auto status = Z_OK;
    auto sinkStopped = false;

    while (status == Z_OK && ! sinkStopped)
    {
        stream.next_out = chunk;
        stream.avail_out = (uInt) chunkSize;
        status = inflate (&stream, Z_NO_FLUSH);

        const auto produced = chunkSize - stream.avail_out;
        total += (juce::int64) produced;

        if ((status != Z_OK && status != Z_STREAM_END) || total > entry.uncompressedSize)
            break;

        crc = crc32 (crc, chunk, (uInt) produced);

        sinkStopped = produced > 0 && ! sink (chunk, produced);
    }

    inflateEnd (&stream);
    return ! sinkStopped && status == Z_STREAM_END && total == entry.uncompressedSize && crc == entry.crc;
}

bool ZipReader::readInto (const Entry& entry, void* destination) const
{
    const auto numBytes = (size_t) entry.uncompressedSize;

    if (! entry.isDeflated)
    {
        std::memcpy (destination, entry.data, numBytes);
    }
    else
    {
        // One decompressor per call keeps this thread-safe; it is a few kilobytes.
        const std::unique_ptr<libdeflate_decompressor, decltype (&libdeflate_free_decompressor)>
            decompressor { libdeflate_alloc_decompressor(), &libdeflate_free_decompressor };

        // Without an out-length, anything but exactly filling the destination is an error.
        if (decompressor == nullptr
             || libdeflate_deflate_decompress (decompressor.get(), entry.data, entry.compressedSize,
                                               destination, numBytes, nullptr) != LIBDEFLATE_SUCCESS)
            return false;
    }

    return libdeflate_crc32 (0, destination, numBytes) == entry.crc;
}
