/*
 * Reads from an ELF file, or from bytes in memory, what a dynamic loader uses to link a shared
 * library: class, byte order, machine, needed libraries, soname, RUNPATH and RPATH lists, the
 * no-default-libraries flag, and symbol version needs and definitions. read() checks the
 * identification bytes and header fields in order, then Parser reads the program headers, finds
 * the dynamic segment and maps addresses to file offsets through the loadable segments. It then
 * reads the dynamic entries and the names they point to in the string table. Every byte is fetched
 * through Source::read, which refuses any range past the end. Each failure stops at the first
 * problem and leaves a readable reason in result.
 */
#include "install/ElfObject.h"

#include "install/PosixFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>

namespace
{
    // The few constants of the ELF format read here (elf.h's names).
    constexpr uint8_t elfClass32 = 1, elfClass64 = 2, littleEndian = 1, bigEndian = 2, currentVersion = 1,
                      abiSystemV = 0, abiGnu = 3;
    // The e_type of a shared object.
    constexpr uint16_t typeSharedObject = 3;
    // Program header types for a loadable segment and for the dynamic section.
    constexpr uint32_t segmentLoad = 1, segmentDynamic = 2;
    // Dynamic section tags; each entry is a tag followed by a value.
    constexpr uint64_t tagNull = 0, tagNeeded = 1, tagStringTable = 5, tagStringTableSize = 10,
                       tagSoname = 14, tagRpath = 15, tagRunpath = 29, tagFlags1 = 0x6ffffffb,
                       tagVersionDefinitions = 0x6ffffffc, tagVersionDefinitionCount = 0x6ffffffd,
                       tagVersionNeeds = 0x6ffffffe, tagVersionNeedCount = 0x6fffffff;
    // The bit in the DT_FLAGS_1 value that tells the loader not to search its default library
    // folders.
    constexpr uint64_t flag1NoDefaultLibraries = 0x800;
    // Version record flags: the base definition is the object's own name, and a weak need is not
    // required.
    constexpr uint16_t versionFlagBase = 1, versionFlagWeak = 2;

    // Version records have the same layout in both classes.
    constexpr size_t versionNeedSize = 16, versionDefinitionSize = 20;

    // The most program headers read: real objects have about a dozen; PN_XNUM (0xffff) would
    // put the count elsewhere, which no shared object needs.
    constexpr uint16_t maxProgramHeaders = 0xfff0;

    /** Reads the file's fields in its class and byte order. */
    class Reader
    {
    public:
        // Holds a reference to the source, so it must not outlive it.
        Reader (const ElfObject::Source& from, bool is64Bit, bool isLittleEndian)
            : source (from), is64 (is64Bit), little (isLittleEndian) {}

        // Assembles the value byte by byte in the file's byte order. The bytes 34 12 give 0x1234
        // in a little-endian file and 0x3412 in a big-endian one.
        std::optional<uint64_t> unsignedAt (uint64_t offset, size_t size) const
        {
            uint8_t bytes[8];

            // A size over 8 bytes, or any byte past the end of the source, gives nothing instead
            // of a value.
            if (size > sizeof (bytes) || ! source.read (offset, bytes, size))
                return {};

            uint64_t value = 0;

            for (size_t i = 0; i < size; ++i)
                value |= (uint64_t) bytes[little ? i : size - 1 - i] << (8 * i);

            return value;
        }

        std::optional<uint64_t> u16 (uint64_t offset) const    { return unsignedAt (offset, 2); }
        std::optional<uint64_t> u32 (uint64_t offset) const    { return unsignedAt (offset, 4); }

        /** A field that is 4 bytes in 32-bit objects and 8 in 64-bit ones. */
        std::optional<uint64_t> word (uint64_t offset) const   { return unsignedAt (offset, is64 ? 8 : 4); }

        // The size of one dynamic entry field; a whole entry is a tag plus a value, so 16 bytes in
        // 64-bit files and 8 in 32-bit ones.
        size_t wordSize() const noexcept    { return is64 ? 8 : 4; }

        const ElfObject::Source& source;
        const bool is64, little;
    };

    /** offset + size without wrapping, or nothing. */
    std::optional<uint64_t> add (uint64_t offset, uint64_t size)
    {
        // For example, an offset of UINT64_MAX - 3 with a size of 4 gives nothing.
        if (offset > UINT64_MAX - size)
            return {};

        return offset + size;
    }

    // The four program header fields the parser uses; memory size and flags are not kept.
    struct Segment
    {
        uint64_t type, offset, address, fileSize;
    };

    /** The dynamic string table, read a name at a time. */
    class Strings
    {
    public:
        // tableOffset is already a file offset. tableSize bounds every name, so a size of 0 makes
        // every lookup fail.
        Strings (const ElfObject::Source& from, uint64_t tableOffset, uint64_t tableSize)
            : source (from), fileOffset (tableOffset), size (tableSize) {}

        // Reads forward in chunks of up to 256 bytes until a NUL byte. For a 300-byte table, a
        // name at offset 10 is first looked for in bytes 10 to 265.
        std::optional<std::string> at (uint64_t offset)
        {
            std::string text;
            char chunk[256];

            // Reading stops at the end of the table, or once the text reaches maxStringBytes
            // without a terminator.
            while (offset < size && text.size() < ElfObject::maxStringBytes)
            {
                const auto wanted = (size_t) std::min<uint64_t> (sizeof (chunk), size - offset);
                // The position is checked for overflow, since the offset comes from the file.
                const auto position = add (fileOffset, offset);

                if (! position || ! source.read (*position, chunk, wanted))
                    return {};

                // Only the part before the terminator is kept; the rest of the chunk is ignored.
                if (const auto* end = static_cast<const char*> (std::memchr (chunk, 0, wanted)))
                {
                    text.append (chunk, (size_t) (end - chunk));
                    // bytesRead accumulates across every call on this table, so all the names read
                    // from it together are capped at maxNameBytes.
                    bytesRead += text.size();

                    if (text.size() > ElfObject::maxStringBytes || bytesRead > ElfObject::maxNameBytes)
                        return {};

                    return text;
                }

                // No terminator in this chunk: all of it is kept and the next chunk follows.
                text.append (chunk, wanted);
                offset += wanted;
            }

            return {};   // unterminated inside the table, or too long
        }

    private:
        const ElfObject::Source& source;
        uint64_t fileOffset, size;
        size_t bytesRead = 0;
    };

    // Splits on every colon and keeps empty parts: "/a::/b" gives "/a", "" and "/b", and an empty
    // list gives one empty string.
    std::vector<std::string> splitPathList (const std::string& list)
    {
        std::vector<std::string> folders;
        size_t start = 0;

        for (auto colon = list.find (':'); ; colon = list.find (':', start))
        {
            folders.push_back (list.substr (start, colon == std::string::npos ? std::string::npos : colon - start));

            if (colon == std::string::npos)
                return folders;

            start = colon + 1;
        }
    }

    //==============================================================================
    class Parser
    {
    public:
        // Writes what it finds into the given ElfObject. The reader depends on is64Bit and
        // isLittleEndian, which read() has already set.
        Parser (const ElfObject::Source& from, ElfObject& into)
            : source (from), object (into), reader (from, into.is64Bit, into.isLittleEndian) {}

        // The dynamic section is read only after all program headers have parsed, because mapping
        // addresses to offsets needs the loadable segments.
        juce::Result parse()
        {
            std::vector<Segment> segments;

            if (auto r = readSegments (segments); r.failed())
                return r;

            const Segment* dynamic = nullptr;

            // If several dynamic segments are present, the last one is used.
            for (const auto& segment : segments)
                if (segment.type == segmentDynamic)
                    dynamic = &segment;

            if (dynamic == nullptr)
                return juce::Result::fail ("it has no dynamic section (a static program or not a library)");

            // The loader reads the dynamic section where it is mapped, at its address: one that
            // no loaded segment holds is not there for it, whatever the file has at its offset.
            const auto mapped = toFileOffset (segments, dynamic->address, dynamic->fileSize);

            if (! mapped)
                return juce::Result::fail ("its dynamic section lies outside its loaded segments");

            // The segment is passed on with its file offset replaced by the offset that its
            // address maps to.
            return readDynamic ({ dynamic->type, *mapped, dynamic->address, dynamic->fileSize }, segments);
        }

    private:
        // Reads e_phoff, e_phentsize and e_phnum, which sit at 32, 54 and 56 in 64-bit headers and
        // at 28, 42 and 44 in 32-bit ones.
        juce::Result readSegments (std::vector<Segment>& segments)
        {
            const auto is64 = object.is64Bit;
            const auto tableOffset = reader.word (is64 ? 32 : 28);
            const auto entrySize = reader.u16 (is64 ? 54 : 42);
            const auto count = reader.u16 (is64 ? 56 : 44);
            const auto headerSize = is64 ? 56u : 32u;

            // The loader refuses any other entry size, and a file without program headers.
            if (! tableOffset || ! entrySize || ! count || *entrySize != headerSize || *count == 0 || *count > maxProgramHeaders)
                return juce::Result::fail ("its program headers are damaged");

            for (uint64_t i = 0; i < *count; ++i)
            {
                // i * entrySize stays below 0xfff0 * 56, so only the addition to the table offset
                // can overflow.
                const auto at = add (*tableOffset, i * *entrySize);

                if (! at)
                    return juce::Result::fail ("its program headers are damaged");

                // p_offset, p_vaddr and p_filesz sit at 8, 16 and 32 in a 64-bit entry but at 4, 8
                // and 16 in a 32-bit one, because the 64-bit layout moves p_flags up next to
                // p_type.
                const auto type = reader.u32 (*at);
                const auto offset = reader.word (*at + (is64 ? 8 : 4));
                const auto address = reader.word (*at + (is64 ? 16 : 8));
                const auto fileSize = reader.word (*at + (is64 ? 32 : 16));

                if (! type || ! offset || ! address || ! fileSize)
                    return juce::Result::fail ("its program headers are cut short");

                segments.push_back ({ *type, *offset, *address, *fileSize });
            }

            return juce::Result::ok();
        }

        /** The file offset of a run of `size` bytes at a loaded address. */
        static std::optional<uint64_t> toFileOffset (const std::vector<Segment>& segments, uint64_t address, uint64_t size)
        {
            for (const auto& segment : segments)
            {
                if (segment.type != segmentLoad || address < segment.address)
                    continue;

                const auto into = address - segment.address;

                // into is checked against fileSize before it is subtracted, so neither step can
                // wrap.
                if (into <= segment.fileSize && size <= segment.fileSize - into)
                    return add (segment.offset, into);
            }

            return {};
        }

        juce::Result readDynamic (const Segment& dynamic, const std::vector<Segment>& segments)
        {
            // A dynamic entry is a tag and a value, each one word long.
            const auto entrySize = 2 * reader.wordSize();
            std::vector<uint64_t> neededOffsets;
            std::optional<uint64_t> sonameOffset, runpathOffset, rpathOffset;
            uint64_t strings = 0, stringsSize = 0, needs = 0, needCount = 0, definitions = 0, definitionCount = 0;
            bool hasStrings = false, hasNeeds = false, hasDefinitions = false;

            // At most the segment's whole entries, and never more than maxRecords. A DT_NULL tag
            // usually ends the loop earlier.
            for (uint64_t i = 0; i < std::min<uint64_t> (dynamic.fileSize / entrySize, ElfObject::maxRecords); ++i)
            {
                const auto at = add (dynamic.offset, i * entrySize);
                const auto tag = at ? reader.word (*at) : std::nullopt;
                const auto value = at ? reader.word (*at + reader.wordSize()) : std::nullopt;

                if (! tag || ! value)
                    return juce::Result::fail ("its dynamic section is cut short");

                if (*tag == tagNull)
                    break;

                // Each DT_NEEDED adds a name in the order the entries appear. For any other tag
                // that appears more than once, the last value wins.
                switch (*tag)
                {
                    case tagNeeded:                 neededOffsets.push_back (*value); break;
                    case tagSoname:                 sonameOffset = *value; break;
                    case tagRunpath:                runpathOffset = *value; break;
                    case tagRpath:                  rpathOffset = *value; break;
                    case tagStringTable:            strings = *value; hasStrings = true; break;
                    case tagStringTableSize:        stringsSize = *value; break;
                    case tagFlags1:                 object.noDefaultLibraries = (*value & flag1NoDefaultLibraries) != 0; break;
                    case tagVersionNeeds:           needs = *value; hasNeeds = true; break;
                    case tagVersionNeedCount:       needCount = *value; break;
                    case tagVersionDefinitions:     definitions = *value; hasDefinitions = true; break;
                    case tagVersionDefinitionCount: definitionCount = *value; break;
                    default: break;
                }
            }

            // Without a string table, no name, search path or version record is read, and the
            // object is only accepted when it needs no libraries.
            if (! hasStrings)
                return neededOffsets.empty() ? juce::Result::ok() : juce::Result::fail ("its dynamic section has no string table");

            // DT_STRTAB holds an address, not an offset, so it is mapped like the dynamic section,
            // over DT_STRSZ bytes.
            const auto stringsAt = toFileOffset (segments, strings, stringsSize);

            if (! stringsAt)
                return juce::Result::fail ("its string table lies outside the file");

            Strings table { source, *stringsAt, stringsSize };
            // Writes into its target only when the name was read, and reports whether it was.
            const auto name = [&] (uint64_t offset, std::string& into)
            {
                const auto text = table.at (offset);

                if (text)
                    into = *text;

                return text.has_value();
            };

            // Each library name gets a new slot in needed, kept in dynamic-entry order.
            for (const auto offset : neededOffsets)
                if (! name (offset, object.needed.emplace_back()))
                    return juce::Result::fail ("a library name is damaged");

            // One buffer serves both lists. Each is split only right after its own name has been
            // read into it.
            std::string list;

            if ((sonameOffset && ! name (*sonameOffset, object.soname))
                || (runpathOffset && ! name (*runpathOffset, list)))
                return juce::Result::fail ("its name or search path is damaged");

            if (runpathOffset)
                object.runpath = splitPathList (list);

            if (rpathOffset && ! name (*rpathOffset, list))
                return juce::Result::fail ("its search path is damaged");

            if (rpathOffset)
                object.rpath = splitPathList (list);

            // The record count comes from DT_VERNEEDNUM; when that tag is absent, the count is 0
            // and no record is read.
            if (hasNeeds)
                if (auto r = readVersionNeeds (segments, needs, needCount, name); r.failed())
                    return r;

            if (hasDefinitions)
                if (auto r = readVersionDefinitions (segments, definitions, definitionCount, name); r.failed())
                    return r;

            return juce::Result::ok();
        }

        /** Each record is found through the previous one's offset to the next, which a damaged
            file can point anywhere, back at itself too: the declared count ends every chain. */
        template <typename Name>
        juce::Result readVersionNeeds (const std::vector<Segment>& segments, uint64_t address, uint64_t count, Name&& name)
        {
            // Verneed fields sit at 2 (aux count), 4 (file name), 8 (aux offset) and 12 (next
            // offset). Vernaux fields sit at 4 (flags), 8 (name) and 12 (next offset).
            const auto damaged = juce::Result::fail ("its symbol version needs are damaged");
            // Only the first record is mapped from its address. The records after it are reached
            // by adding their file offsets.
            auto at = toFileOffset (segments, address, versionNeedSize);

            // If the first record cannot be mapped and the count is above zero, the first pass
            // reports damage.
            for (uint64_t i = 0; i < std::min<uint64_t> (count, ElfObject::maxRecords); ++i)
            {
                const auto auxCount = at ? reader.u16 (*at + 2) : std::nullopt;
                const auto file = at ? reader.u32 (*at + 4) : std::nullopt;
                const auto aux = at ? reader.u32 (*at + 8) : std::nullopt;
                const auto next = at ? reader.u32 (*at + 12) : std::nullopt;

                if (! auxCount || ! file || ! aux || ! next)
                    return damaged;

                auto& need = object.versionNeeds.emplace_back();

                if (! name (*file, need.library))
                    return damaged;

                // vn_aux is counted from the start of this need record, and each vna_next from the
                // start of the previous aux record.
                auto auxAt = add (*at, *aux);

                for (uint64_t j = 0; j < *auxCount; ++j)
                {
                    // Each of up to 65536 libraries may claim 65535 versions: a budget for all.
                    if (++records > ElfObject::maxRecords)
                        return damaged;

                    const auto flags = auxAt ? reader.u16 (*auxAt + 4) : std::nullopt;
                    const auto versionName = auxAt ? reader.u32 (*auxAt + 8) : std::nullopt;
                    const auto auxNext = auxAt ? reader.u32 (*auxAt + 12) : std::nullopt;
                    std::string version;

                    if (! flags || ! versionName || ! auxNext || ! name (*versionName, version))
                        return damaged;

                    // Weak needs are skipped, so versions lists only versions the library must
                    // provide.
                    if ((*flags & versionFlagWeak) == 0)
                        need.versions.push_back (version);

                    // An offset of 0 ends the chain, even when the declared count is higher.
                    if (*auxNext == 0)
                        break;

                    auxAt = add (*auxAt, *auxNext);
                }

                if (*next == 0)
                    break;

                at = add (*at, *next);
            }

            return juce::Result::ok();
        }

        // Verdef fields sit at 2 (flags), 6 (aux count), 12 (aux offset) and 16 (next offset); the
        // first Verdaux starts with its name.
        template <typename Name>
        juce::Result readVersionDefinitions (const std::vector<Segment>& segments, uint64_t address, uint64_t count, Name&& name)
        {
            const auto damaged = juce::Result::fail ("its symbol version definitions are damaged");
            auto at = toFileOffset (segments, address, versionDefinitionSize);

            for (uint64_t i = 0; i < std::min<uint64_t> (count, ElfObject::maxRecords); ++i)
            {
                const auto flags = at ? reader.u16 (*at + 2) : std::nullopt;
                const auto auxCount = at ? reader.u16 (*at + 6) : std::nullopt;
                const auto aux = at ? reader.u32 (*at + 12) : std::nullopt;
                const auto next = at ? reader.u32 (*at + 16) : std::nullopt;

                if (! flags || ! auxCount || ! aux || ! next)
                    return damaged;

                // The first name is the version's own; the others are those it inherits.
                if (*auxCount > 0 && (*flags & versionFlagBase) == 0)
                {
                    // Definitions flagged as base carry the object's own name and are skipped. Of
                    // the others, only the first aux name is kept.
                    const auto auxAt = add (*at, *aux);
                    const auto versionName = auxAt ? reader.u32 (*auxAt) : std::nullopt;

                    if (! versionName || ! name (*versionName, object.versionDefinitions.emplace_back()))
                        return damaged;
                }

                if (*next == 0)
                    break;

                at = add (*at, *next);
            }

            return juce::Result::ok();
        }

        const ElfObject::Source& source;
        ElfObject& object;
        Reader reader;
        // Counts the aux records of version needs against ElfObject::maxRecords.
        uint32_t records = 0;
    };

    //==============================================================================
    /** An open file, closed once. */
    struct FileDescriptor
    {
        // Takes ownership of the descriptor; a negative value from a failed open is never closed.
        explicit FileDescriptor (int opened) noexcept : fd (opened) {}
        ~FileDescriptor() { if (fd >= 0) ::close (fd); }
        FileDescriptor (const FileDescriptor&) = delete;
        FileDescriptor& operator= (const FileDescriptor&) = delete;

        const int fd;
    };

    /** Reads through one block-sized buffer: the reader asks for a few bytes at a time, mostly
        near each other (the headers, the dynamic section, the version records), so one read
        call fetches what the next many need. */
    class FileSource final : public ElfObject::Source
    {
    public:
        // length is the size fstat reported, and no read goes past it.
        FileSource (int opened, uint64_t length) noexcept : fd (opened), size (length) {}

        bool read (uint64_t offset, void* destination, size_t count) const override
        {
            // Written so that neither the offset nor the count can make the bounds check wrap.
            if (offset > size || count > size - offset)
                return false;

            // A block starts at a multiple of half its size, so it holds any run of up to half.
            if (count > sizeof (block) / 2)
                return readFromFile (offset, destination, count);

            // A cache miss happens when the request is not wholly inside the current block. Since
            // blockSize starts at 0, the first read always fills the block.
            if (offset < blockStart || offset + count > blockStart + blockSize)
            {
                // With an 8192-byte block, a request at offset 5000 gives blockStart 4096. Any
                // request of up to 4096 bytes then fits, since it starts less than 4096 bytes into
                // the block.
                blockStart = offset & ~(uint64_t) (sizeof (block) / 2 - 1);
                blockSize = (size_t) std::min<uint64_t> (sizeof (block), size - blockStart);

                // The block is emptied on failure so that a half-filled buffer is never served
                // later.
                if (offset + count > blockStart + blockSize || ! readFromFile (blockStart, block, blockSize))
                {
                    blockSize = 0;
                    return false;
                }
            }

            std::memcpy (destination, block + (offset - blockStart), count);
            return true;
        }

    private:
        // Loops because pread may return fewer bytes than asked. A return of 0 means the file
        // ended early, for example by shrinking after fstat, and counts as a failure.
        bool readFromFile (uint64_t offset, void* destination, size_t count) const
        {
            auto* bytes = static_cast<char*> (destination);

            while (count > 0)
            {
                // pread leaves the descriptor's file position alone; each call names its own
                // offset.
                const auto got = PosixFiles::retryingInterrupted ([&] { return ::pread (fd, bytes, count, (off_t) offset); });

                if (got <= 0)
                    return false;

                bytes += got;
                offset += (uint64_t) got;
                count -= (size_t) got;
            }

            return true;
        }

        const int fd;
        const uint64_t size;
        // Mutable because the cache changes inside the const read().
        mutable char block[8192];
        mutable uint64_t blockStart = 0;
        mutable size_t blockSize = 0;
    };
}

//==============================================================================
bool ElfObject::MemorySource::read (uint64_t offset, void* destination, size_t count) const
{
    // A read of 0 bytes at exactly the end of the data is allowed.
    if (offset > size || count > size - offset)
        return false;

    std::memcpy (destination, data + offset, count);
    return true;
}

// Unlike BundleVerifier, this open has no O_NOFOLLOW, so a link is followed to its target. fstat
// then checks the target's type.
ElfObject ElfObject::readFile (const juce::File& file)
{
    // Non-blocking, so that a FIFO in a bundle returns at once instead of waiting for a writer.
    const FileDescriptor handle { PosixFiles::open (FilePath { file }, O_RDONLY | O_NONBLOCK | O_CLOEXEC) };
    struct stat info {};

    if (handle.fd < 0 || PosixFiles::retryingInterrupted ([&] { return ::fstat (handle.fd, &info); }) != 0)
    {
        ElfObject object;
        object.result = juce::Result::fail ("it cannot be read (" + juce::String (std::strerror (errno)) + ")");
        return object;
    }

    if (! S_ISREG (info.st_mode))
    {
        ElfObject object;
        object.result = juce::Result::fail ("it is not a regular file");
        return object;
    }

    // The FileSource and its descriptor live only for this call; the returned object keeps copies
    // of what was read.
    return read (FileSource { handle.fd, (uint64_t) info.st_size });
}

ElfObject ElfObject::read (const Source& source)
{
    ElfObject object;
    // The first 16 bytes are e_ident, followed by 2 bytes of e_type and 2 of e_machine.
    uint8_t ident[20] {};   // e_ident, e_type and e_machine

    // A source shorter than 20 bytes fails here as not an ELF file.
    if (! source.read (0, ident, sizeof (ident)) || std::memcmp (ident, "\x7f" "ELF", 4) != 0)
    {
        object.result = juce::Result::fail ("it is not an ELF file");
        return object;
    }

    // Bytes 4, 5 and 6 give the class, the byte order and the identification version.
    if ((ident[4] != elfClass32 && ident[4] != elfClass64) || (ident[5] != littleEndian && ident[5] != bigEndian)
        || ident[6] != currentVersion)
    {
        object.result = juce::Result::fail ("its ELF header is damaged");
        return object;
    }

    object.is64Bit = ident[4] == elfClass64;
    object.isLittleEndian = ident[5] == littleEndian;
    const Reader reader { source, object.is64Bit, object.isLittleEndian };
    // headerRead is set before the later checks, so an object rejected below still reports its
    // class, byte order, type and machine.
    object.isSharedObject = reader.u16 (16) == typeSharedObject;
    object.machine = (uint16_t) reader.u16 (18).value_or (0);
    object.headerRead = true;

    // e_version is the 4-byte field at offset 20. If it cannot be read, the empty optional
    // compares unequal, and the header counts as damaged.
    if (reader.u32 (20) != currentVersion)
    {
        object.result = juce::Result::fail ("its ELF header is damaged");
        return object;
    }

    // The loader takes System V's and GNU's ABI only.
    if (ident[7] != abiSystemV && ident[7] != abiGnu)
    {
        // Byte 7 is the OS ABI, and its number is included in the message.
        object.result = juce::Result::fail ("it is built for another system's ABI (" + juce::String (ident[7]) + ")");
        return object;
    }

    if (! object.isSharedObject)
    {
        object.result = juce::Result::fail ("it is not a shared library");
        return object;
    }

    // From here on, result holds the parser's outcome; fields the parser filled before a failure
    // stay in the object.
    object.result = Parser (source, object).parse();
    return object;
}
