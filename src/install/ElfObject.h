#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

/** What the dynamic loader reads of a shared object before it maps it: the ELF header's class,
    byte order, type and machine, and from the dynamic section the libraries it needs, its
    search paths, the symbol versions it needs of each library and those it defines.

    The file is outside input and never mapped or run: every table is reached through the
    program headers and read piecewise through a Source, with each offset checked against the
    file's size, each count and string bounded, and each chain of records cut off at its
    declared count, so a truncated or looping file reads as an error, never as a hang. */
class ElfObject final
{
public:
    /** Bytes at an offset; the file's or, for the fuzzer and the tests, memory's. */
    struct Source
    {
        virtual ~Source() = default;

        /** Fills `size` bytes from `offset`; false when they are not all there. */
        virtual bool read (uint64_t offset, void* destination, size_t size) const = 0;
    };

    /** The bytes of a block of memory, which must outlive the source. */
    struct MemorySource final : Source
    {
        MemorySource (const void* bytes, size_t length) noexcept : data (static_cast<const uint8_t*> (bytes)), size (length) {}
        bool read (uint64_t offset, void* destination, size_t count) const override;

        const uint8_t* data;
        size_t size;
    };

    /** One library's versions that the object needs (ELF's version needs). */
    struct VersionNeed
    {
        std::string library;

        /** Names such as "GLIBC_2.34"; weak ones, which the loader lets go missing, are left out. */
        std::vector<std::string> versions;
    };

    /** Reads the object at `file`: a regular file, opened without waiting, never mapped. */
    static ElfObject readFile (const juce::File& file);

    /** Reads an object from any source. */
    static ElfObject read (const Source&);

    /** ok, or why the file is not a shared object the header and tables of which could be read.
        When only the tables fail, the header's fields below are still set. */
    juce::Result result = juce::Result::ok();

    bool headerRead = false;
    bool is64Bit = false;
    bool isLittleEndian = false;
    bool isSharedObject = false;     // ET_DYN: a library or position-independent program
    uint16_t machine = 0;            // e_machine: 62 is x86-64

    std::string soname;
    std::vector<std::string> needed;
    std::vector<std::string> runpath, rpath;   // split at ':' as written, $ORIGIN not expanded
    bool noDefaultLibraries = false;            // DF_1_NODEFLIB: no cache and no default folders
    std::vector<VersionNeed> versionNeeds;
    std::vector<std::string> versionDefinitions;   // the object's own, without its base name

    /** The longest name or path read from the string table; strings are read one by one, so
        a library's large table costs only the few names asked for. */
    static constexpr size_t maxStringBytes = 4096;

    /** The most records followed in any one table, and in all the version chains together. */
    static constexpr uint32_t maxRecords = 65536;

    /** The most bytes of names read from one object, however often its records name the same
        long string. */
    static constexpr size_t maxNameBytes = 1024 * 1024;
};
