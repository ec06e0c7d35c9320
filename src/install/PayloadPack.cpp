#include "install/PayloadPack.h"

#include "install/Utf8Text.h"

#define ZSTD_STATIC_LINKING_ONLY   // the stable output buffer: decoding without a window of its own
#include <zstd.h>

#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <sys/mman.h>

namespace
{
    constexpr char magic[8] = { 'Q', 'M', 'P', 'A', 'C', 'K', 1, 0 };
    constexpr size_t headerSize = sizeof (magic) + 8;
    constexpr size_t entryRecordSize = 1 + 2 + 4 + 8 + 8 + 2 + 2;

    enum Kind : juce::uint8 { folderKind = 0, fileKind = 1, linkKind = 2 };

    // No bundle has more; a table that claims more is damaged.
    constexpr juce::uint32 maxParts = 64;
    constexpr juce::uint32 maxAlignment = 1 << 16;
    constexpr juce::uint16 permissionMask = 0777;

    // The largest window a frame may ask for: content and prefix are mapped, not allocated,
    // so this bounds addressing only.
    constexpr int maxWindowLog = ZSTD_WINDOWLOG_MAX;

    // Compressed input is handed over in pieces this long, so that progress is seen often.
    constexpr size_t inputPiece = 1 << 17;

    /** A cursor over the table that fails, and stays failed, on any read past its end. */
    class TableReader
    {
    public:
        TableReader (const juce::uint8* start, size_t length) : p (start), end (start + length) {}

        bool ok() const noexcept        { return good; }
        bool atEnd() const noexcept     { return p == end; }

        juce::uint64 read (int numBytes)
        {
            if (! good || (size_t) (end - p) < (size_t) numBytes)
            {
                good = false;
                return 0;
            }

            juce::uint64 value = 0;

            for (int i = numBytes; --i >= 0;)
                value = (value << 8) | p[i];

            p += numBytes;
            return value;
        }

        std::string readBytes (size_t numBytes)
        {
            if (! good || (size_t) (end - p) < numBytes)
            {
                good = false;
                return {};
            }

            std::string text (reinterpret_cast<const char*> (p), numBytes);
            p += numBytes;
            return text;
        }

    private:
        const juce::uint8* p;
        const juce::uint8* end;
        bool good = true;
    };

    juce::uint32 read32 (const juce::uint8* p) noexcept
    {
        return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
    }

    using DecoderContext = std::unique_ptr<ZSTD_DCtx, decltype (&ZSTD_freeDCtx)>;
    using DictionaryHolder = std::unique_ptr<ZSTD_DDict, decltype (&ZSTD_freeDDict)>;

    // Decoded bytes are handed on once this much is ready (a block, as the packer writes
    // them): the sink checks and copies them while they are still in the cache, which larger
    // pieces cost more in copying than they save in calls (measured: 1 MB pieces took more
    // processor time than 128 kB ones).
    constexpr size_t pieceSize = 1 << 17;

    /** The decoder's history, in pages of its own that are faulted in all at once (one call
        instead of one trap per page) and returned whole. */
    class DecodingRing final
    {
    public:
        explicit DecodingRing (size_t numBytes)
            : size (numBytes),
              address (::mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
        {
            // Where the kernel cannot do it, the pages come one fault at a time.
           #ifdef MADV_POPULATE_WRITE
            if (address != MAP_FAILED)
                ::madvise (address, size, MADV_POPULATE_WRITE);
           #endif
        }

        ~DecodingRing()     { if (address != MAP_FAILED) ::munmap (address, size); }

        juce::uint8* get() const    { return address != MAP_FAILED ? static_cast<juce::uint8*> (address) : nullptr; }

    private:
        size_t size;
        void* address;

        JUCE_DECLARE_NON_COPYABLE (DecodingRing)
    };

    /** A decoder for one frame, checked and with the base's content as its prefix. */
    DecoderContext makeDecoder (const PayloadPack::Part& part, const PayloadPack& pack, const void* baseContent, bool stableOutput)
    {
        DecoderContext context { ZSTD_createDCtx(), &ZSTD_freeDCtx };

        if (context == nullptr
             || ZSTD_isError (ZSTD_DCtx_setParameter (context.get(), ZSTD_d_windowLogMax, maxWindowLog))
             || (stableOutput && ZSTD_isError (ZSTD_DCtx_setParameter (context.get(), ZSTD_d_stableOutBuffer, 1))))
            return { nullptr, &ZSTD_freeDCtx };

        if (part.base >= 0)
        {
            const auto& base = pack.getParts()[(size_t) part.base];

            if (baseContent == nullptr
                 || ZSTD_isError (ZSTD_DCtx_refPrefix (context.get(), baseContent, base.contentSize)))
                return { nullptr, &ZSTD_freeDCtx };
        }

        return context;
    }
}

PayloadPack::PayloadPack (const void* packData, size_t packSize)
    : bytes (static_cast<const juce::uint8*> (packData)),
      size (packData != nullptr ? packSize : 0)
{
    valid = parse();

    if (! valid)
        parts.clear();
}

bool PayloadPack::parse()
{
    if (size < headerSize || std::memcmp (bytes, magic, sizeof (magic)) != 0)
        return false;

    const auto tableCrc = read32 (bytes + sizeof (magic));
    const size_t tableSize = read32 (bytes + sizeof (magic) + 4);

    if (tableSize > size - headerSize || libdeflate_crc32 (0, bytes + headerSize, tableSize) != tableCrc)
        return false;

    TableReader table { bytes + headerSize, tableSize };
    alignment = (size_t) table.read (4);
    const auto numParts = (juce::uint32) table.read (4);

    if (! table.ok() || alignment == 0 || alignment > maxAlignment || (alignment & (alignment - 1)) != 0
         || numParts == 0 || numParts > maxParts)
        return false;

    const auto dataStart = headerSize + tableSize;

    for (juce::uint32 i = 0; i < numParts; ++i)
    {
        Part part;
        const auto frameOffset = table.read (8);
        const auto frameSize = table.read (8);
        const auto contentSize = table.read (8);
        const auto base = (juce::uint32) table.read (4);
        const auto numEntries = (juce::uint32) table.read (4);

        // Each entry takes at least its fixed record, so the count is bounded by what is left.
        if (! table.ok() || frameOffset < dataStart || frameOffset > size || frameSize > size - frameOffset
             || contentSize > (juce::uint64) std::numeric_limits<size_t>::max() / 2
             || (base != noBase && (base >= numParts || base == i))
             || (juce::uint64) numEntries * entryRecordSize > tableSize)
            return false;

        part.frame = bytes + frameOffset;
        part.frameSize = (size_t) frameSize;
        part.contentSize = (size_t) contentSize;
        part.base = base == noBase ? -1 : (int) base;

        // The frame says how long its content is: it must be what the table says.
        if (ZSTD_getFrameContentSize (part.frame, part.frameSize) != contentSize)
            return false;

        juce::uint64 offset = 0;

        for (juce::uint32 e = 0; e < numEntries; ++e)
        {
            Entry entry;
            const auto kind = (juce::uint8) table.read (1);
            const auto mode = (juce::uint16) table.read (2);
            entry.crc = (juce::uint32) table.read (4);
            const auto entrySize = table.read (8);
            const auto seconds = (juce::int64) table.read (8);
            const auto nameLength = (size_t) table.read (2);
            const auto linkLength = (size_t) table.read (2);
            const auto name = table.readBytes (nameLength);
            entry.linkTarget = table.readBytes (linkLength);

            // A name is taken only as the exact text it is, before anything splits it into a path.
            if (! table.ok() || kind > linkKind || ! Utf8Text::isPlainName (name)
                 || (kind == linkKind) != (linkLength > 0) || (kind != fileKind && entrySize != 0)
                 || entry.linkTarget.find ('\0') != std::string::npos
                 || entrySize > contentSize - std::min (offset, contentSize))
                return false;

            entry.name = juce::String (juce::CharPointer_UTF8 (name.data()), juce::CharPointer_UTF8 (name.data() + name.size()));
            entry.isDirectory = kind == folderKind;
            entry.isSymbolicLink = kind == linkKind;
            // Read, write and execute for owner, group and others: never setuid, setgid or sticky.
            entry.permissions = mode & permissionMask;
            entry.size = (juce::int64) entrySize;
            entry.modificationTime = juce::Time (seconds * 1000);

            if (kind == fileKind)
            {
                entry.contentOffset = (size_t) offset;
                offset += (entrySize + alignment - 1) / alignment * alignment;

                if (offset > contentSize)
                    return false;
            }

            part.entries.push_back (std::move (entry));
        }

        // The content is the files, each padded, and nothing else.
        if (offset != contentSize)
            return false;

        parts.push_back (std::move (part));
    }

    if (! table.atEnd())
        return false;

    // One level of prefixes: a base is decoded on its own.
    for (const auto& part : parts)
        if (part.base >= 0 && parts[(size_t) part.base].base >= 0)
            return false;

    return true;
}

const PayloadPack::Part* PayloadPack::findPart (const juce::String& bundleName) const
{
    for (const auto& part : parts)
        if (! part.entries.empty() && part.entries.front().name.upToFirstOccurrenceOf ("/", false, false) == bundleName)
            return &part;

    return nullptr;
}

bool PayloadPack::decode (const Part& part, const void* baseContent, void* destination, const Progress& progress) const
{
    const auto decoder = makeDecoder (part, *this, baseContent, true);

    if (decoder == nullptr)
        return false;

    ZSTD_outBuffer out { destination, part.contentSize, 0 };
    ZSTD_inBuffer in { part.frame, 0, 0 };
    size_t remaining = 1;

    while (in.size < part.frameSize)
    {
        in.size = std::min (part.frameSize, in.size + inputPiece);

        // The stable output buffer must be handed over whole every time, however little is left.
        while (in.pos < in.size)
        {
            const auto before = in.pos + out.pos;
            remaining = ZSTD_decompressStream (decoder.get(), &out, &in);

            // A call that moves neither input nor output never will.
            if (ZSTD_isError (remaining) || (remaining != 0 && in.pos + out.pos == before))
                return false;

            if (remaining == 0)
                break;
        }

        if (progress != nullptr && ! progress (out.pos))
            return false;

        if (remaining == 0)
            break;
    }

    // Exactly one frame, decoded to its end, filling the destination.
    return remaining == 0 && in.pos == part.frameSize && out.pos == part.contentSize;
}

bool PayloadPack::decodeByPieces (const Part& part, const void* baseContent, const Sink& sink) const
{
    ZSTD_frameHeader header {};

    // One frame of content; a part on its own that asks for a larger window than the pieces
    // allow is refused rather than allocated for.
    if (ZSTD_getFrameHeader (&header, part.frame, part.frameSize) != 0 || header.frameType != ZSTD_frame
         || header.windowSize > (part.base < 0 ? (unsigned long long) maxPieceWindow : (1ull << maxWindowLog)))
        return false;

    const DecoderContext decoder { ZSTD_createDCtx(), &ZSTD_freeDCtx };
    const DictionaryHolder base { part.base >= 0 && baseContent != nullptr
                                      ? ZSTD_createDDict_advanced (baseContent, parts[(size_t) part.base].contentSize,
                                                                   ZSTD_dlm_byRef, ZSTD_dct_rawContent, ZSTD_defaultCMem)
                                      : nullptr,
                                  &ZSTD_freeDDict };

    if (decoder == nullptr || (part.base >= 0 && base == nullptr)
         || ZSTD_isError (base != nullptr ? ZSTD_decompressBegin_usingDDict (decoder.get(), base.get())
                                          : ZSTD_decompressBegin (decoder.get())))
        return false;

    // The decoder's history is this ring, and the pieces are handed over from it: nothing is
    // copied out of a window of the decoder's own.
    const auto ringSize = ZSTD_decodingBufferSize_min (header.windowSize, part.contentSize);
    const auto wraps = ringSize < part.contentSize;
    const auto blockSize = (size_t) header.blockSizeMax;

    if (ZSTD_isError (ringSize))
        return false;

    const DecodingRing ring { std::max<size_t> (ringSize, 1) };

    if (ring.get() == nullptr)
        return false;

    const auto* in = part.frame;
    const auto* const inEnd = part.frame + part.frameSize;
    size_t position = 0, handedOver = 0, total = 0;

    const auto handOver = [&]
    {
        const auto ok = position == handedOver || sink (ring.get() + handedOver, position - handedOver);
        handedOver = position;
        return ok;
    };

    for (size_t needed; (needed = ZSTD_nextSrcSizeToDecompress (decoder.get())) != 0;)
    {
        if (needed > (size_t) (inEnd - in))
            return false;

        // A block is decoded next to the one before, and the ring starts again where the next
        // one might not fit: what lies there is older than the window.
        if (wraps && position + blockSize > ringSize)
        {
            if (! handOver())
                return false;

            position = handedOver = 0;
        }

        const auto decoded = ZSTD_decompressContinue (decoder.get(), ring.get() + position, ringSize - position, in, needed);

        if (ZSTD_isError (decoded) || decoded > part.contentSize - total)
            return false;

        in += needed;
        position += decoded;
        total += decoded;

        if (position - handedOver >= pieceSize && ! handOver())
            return false;
    }

    // Exactly one frame, its checksum checked by the decoder, filling the content.
    return handOver() && in == inEnd && total == part.contentSize;
}

bool PayloadPack::checkFiles (const Part& part, const void* content)
{
    const auto* start = static_cast<const juce::uint8*> (content);

    for (const auto& entry : part.entries)
        if (! entry.isDirectory && ! entry.isSymbolicLink
             && libdeflate_crc32 (0, start + entry.contentOffset, (size_t) entry.size) != entry.crc)
            return false;

    return true;
}
