#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** Reads a zip archive that sits in memory, in place: entries are inflated straight from the
    archive's bytes and nothing of it is copied.

    Unlike a general-purpose reader it trusts nothing: every offset is bounds-checked, entries
    that are encrypted or use a method other than stored or deflate make the archive invalid,
    and so does a name that is not plain UTF-8 text (no control characters, no NUL),
    and reading an entry checks both its length and its CRC, so a damaged archive is found
    instead of being unpacked into a broken bundle. */
class ZipReader final
{
public:
    struct Entry
    {
        juce::String name;          // as stored; a directory's name ends with '/'
        bool isDirectory = false;
        bool isSymbolicLink = false;
        juce::Time modificationTime;
        juce::int64 uncompressedSize = 0;
        juce::uint32 permissions = 0;   // the stored Unix rwx bits; 0 when none are stored

        // Where the entry's data lies and how to read it.
        const juce::uint8* data = nullptr;
        size_t compressedSize = 0;
        bool isDeflated = false;
        juce::uint32 crc = 0;
    };

    /** Parses the central directory. The bytes must outlive the reader. */
    ZipReader (const void* archiveData, size_t archiveSize);

    /** False when the bytes are not a zip archive this reader can unpack completely. */
    bool isValid() const noexcept                   { return valid; }

    const std::vector<Entry>& getEntries() const    { return entries; }

    /** Receives the uncompressed bytes in order; returns false to stop reading. */
    using Sink = std::function<bool (const void* data, size_t numBytes)>;

    /** Hands an entry's bytes to the sink, in chunks of up to a megabyte.
        Returns false when the sink stopped, or when the data is damaged: it does not inflate,
        or its length or CRC differ from what the directory says. */
    bool read (const Entry& entry, const Sink& sink) const;

    /** Inflates a whole entry at once into `destination`, which holds exactly
        entry.uncompressedSize bytes: about twice as fast as read(), for an entry whose
        output can be placed whole. Returns false when the data is damaged: it does not
        inflate to exactly that length, or its CRC differs. Safe to call from several threads. */
    bool readInto (const Entry& entry, void* destination) const;

private:
    bool parse();
    bool parseCentralDirectory (size_t offset, size_t length, int numEntries);
    bool readDeflated (const Entry& entry, const Sink& sink) const;

    const juce::uint8* bytes;
    size_t size;
    std::vector<Entry> entries;
    bool valid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZipReader)
};
