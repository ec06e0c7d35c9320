#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** Writes a payload pack (see src/install/PayloadPack.h): the bundles' entries in one table,
    each part's content in one zstd frame with a long window, parts compressed side by side. */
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

    struct Part
    {
        std::vector<Entry> entries;
        int base = -1;              // the part this one is compressed against, if any
    };

    static constexpr std::uint32_t alignment = 4096;

    /** The window of a part compressed on its own: what the installer's decoder holds of it. */
    static constexpr int maxWindowLog = 23;

    /** The pack's bytes; empty when compressing failed. */
    static std::string write (std::vector<Part> parts, int compressionLevel);

    /** The level the packer uses for this many bytes of content: the highest that keeps a
        rebuild after a payload change short. */
    static int levelFor (std::uint64_t contentBytes);
};
