#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

/** Reads the payload as it sits in memory: every format's bundle in one file, compressed
    together so that what the formats share is stored once.

    Layout (all numbers little-endian):
    - "QMPACK" 0x01 0x00, then the table's CRC-32 and length (u32 each), then the table:
      the content alignment (u32), the number of parts (u32), and per part its frame's offset
      and length in the pack, its content length (u64 each), the index of the part it is
      compressed against (u32, 0xffffffff for none) and its number of entries (u32); per entry
      its kind (u8: folder, file, link), mode bits (u16), CRC-32 (u32), length (u64),
      modification time in seconds (i64), name length and link target length (u16 each), the
      name and the link target.
    - One zstd frame per part. A part's content is its files' bytes in entry order, each padded
      with zeros to the alignment (which the packer chose so that each file could be mapped on
      its own pages). A part may be compressed against another part's content (a prefix): the
      formats' binaries are mostly the same code, which is then stored once.

    Like the rest of the engine it trusts nothing: the table is checked against its CRC, every
    length and offset is bounds-checked, names must be plain UTF-8 text, and decoding checks
    the frame's length and checksum and every file's CRC-32, so a damaged payload is found
    before anything of it is used. */
class PayloadPack final
{
public:
    struct Entry
    {
        juce::String name;          // the whole path, starting with the bundle's name
        bool isDirectory = false;
        bool isSymbolicLink = false;
        juce::Time modificationTime;
        juce::int64 size = 0;       // of a file's content
        juce::uint32 permissions = 0;   // rwx bits; 0 when none are stored
        juce::uint32 crc = 0;       // of a file's content
        size_t contentOffset = 0;   // where a file's bytes start in its part's content
        std::string linkTarget;     // a link's target, as bytes
    };

    struct Part
    {
        std::vector<Entry> entries;
        const juce::uint8* frame = nullptr;
        size_t frameSize = 0;
        size_t contentSize = 0;
        int base = -1;              // the part whose content this one is compressed against
    };

    /** Parses the table. The bytes must outlive the reader. */
    PayloadPack (const void* packData, size_t packSize);

    /** False when the bytes are not a pack this reader can unpack completely. */
    bool isValid() const noexcept                   { return valid; }

    const std::vector<Part>& getParts() const       { return parts; }

    size_t getAlignment() const noexcept            { return alignment; }

    /** The part whose first entry is the bundle of that name (or lies in it), or null. */
    const Part* findPart (const juce::String& bundleName) const;

    /** Told how many bytes of the content are decoded so far; returns false to stop. */
    using Progress = std::function<bool (size_t decoded)>;

    /** Decodes a part's content into `destination`, which holds exactly part.contentSize
        bytes and is used as the decoder's whole history, so that no window of its own is
        allocated. `baseContent` is the decoded content of part.base, or null when it has
        none. Returns false when the frame is damaged or progress stopped it. Safe to call
        from several threads. */
    bool decode (const Part& part, const void* baseContent, void* destination, const Progress& progress = {}) const;

    /** Decodes a part's content and hands it to `sink` in order, in pieces of about a block
        each, while they are still in the processor's cache. The decoder's history is a ring of
        its own, as large as the frame's window: at most maxPieceWindow (and a few blocks) for a
        part on its own, whatever the content's size; a part compressed against a base reaches
        back into all of its own content, which is then held whole. The pieces lie in that
        ring, valid only during the call. */
    using Sink = std::function<bool (const void* data, size_t numBytes)>;
    bool decodeByPieces (const Part& part, const void* baseContent, const Sink& sink) const;

    /** The largest window of a part on its own: what decodeByPieces() allocates for it. */
    static constexpr size_t maxPieceWindow = 8 << 20;

    /** Whether the files' decoded bytes match their CRC-32s. */
    static bool checkFiles (const Part& part, const void* content);

    static constexpr juce::uint32 noBase = 0xffffffff;

private:
    bool parse();

    const juce::uint8* bytes;
    size_t size;
    size_t alignment = 1;
    std::vector<Part> parts;
    bool valid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PayloadPack)
};
