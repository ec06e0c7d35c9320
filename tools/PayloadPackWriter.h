#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/** Writes a payload pack (see src/install/PayloadPack.h): the bundles' entries in one table,
    each part's content in one zstd frame with a long window, parts compressed side by side.

    A file's bytes are either given (content) or read from its source while its part's content
    is put together, straight into place: the packer then holds each byte once. A part marked
    with a base is compressed against it only where a quick trial on pieces of the part shows
    the base saving at least a tenth; otherwise it is compressed on its own, once. */
class PayloadPackWriter final
{
public:
    enum class Kind : std::uint8_t { folder = 0, file = 1, link = 2 };

    struct Entry
    {
        std::string name;           // the whole path, starting with the bundle's name
        Kind kind = Kind::file;
        std::uint16_t mode = 0644;
        std::int64_t modificationTime = 0;  // seconds since 1970
        std::string content;        // a file's bytes, or a link's target
    };

    /** A file whose bytes are read from the disk, not given. */
    struct Source
    {
        std::string path;           // empty: the entry's content is its bytes
        std::uint64_t size = 0;     // the file's length when it was listed
    };

    struct Part
    {
        std::vector<Entry> entries;
        std::vector<Source> sources;    // none, or one for each entry
        int base = -1;              // the part this one may be compressed against
    };

    static constexpr std::uint32_t alignment = 4096;

    /** The window of a part compressed on its own: what the installer's decoder holds of it. */
    static constexpr int maxWindowLog = 23;

    /** Hands the pack's bytes to `sink` in order. False, with the reason in `error`, when a
        source file cannot be read whole, compressing fails or the sink refuses. */
    using Sink = std::function<bool (const char* data, std::size_t numBytes)>;
    static bool write (std::vector<Part> parts, int compressionLevel, const Sink& sink, std::string& error);

    /** The pack's bytes; empty when packing failed. */
    static std::string write (std::vector<Part> parts, int compressionLevel);

    /** The level the packer uses for this many bytes of content: the highest that keeps a
        rebuild after a payload change short. */
    static int levelFor (std::uint64_t contentBytes);
};
