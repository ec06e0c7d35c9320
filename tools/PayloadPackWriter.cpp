#include "PayloadPackWriter.h"

#include <libdeflate.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <memory>
#include <thread>
#include <unistd.h>

namespace
{
    void put (std::string& out, std::uint64_t value, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            out.push_back ((char) (value >> (8 * i)));
    }

    std::uint64_t padded (std::uint64_t size)
    {
        return (size + PayloadPackWriter::alignment - 1) / PayloadPackWriter::alignment * PayloadPackWriter::alignment;
    }

    /** Bytes that are written before they are read, mapped for themselves with large pages
        where the system offers them: a few hundred faults for a real-size binary instead of
        tens of thousands. */
    struct Buffer
    {
        struct Unmap
        {
            std::size_t length = 0;
            void operator() (char* p) const     { ::munmap (p, length); }
        };

        std::unique_ptr<char[], Unmap> bytes { nullptr, Unmap {} };
        std::size_t size = 0;

        static Buffer ofCapacity (std::size_t capacity)
        {
            Buffer buffer;
            const auto length = std::max<std::size_t> (capacity, 1);
            auto* p = ::mmap (nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

            if (p != MAP_FAILED)
            {
                ::madvise (p, length, MADV_HUGEPAGE);
                buffer.bytes = std::unique_ptr<char[], Unmap> (static_cast<char*> (p), Unmap { length });
            }

            return buffer;
        }
    };

    /** What the table says of a file, taken while its bytes are put in place. */
    struct FileFacts
    {
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
    };

    /** Reads exactly `size` bytes of the file at `path` into `destination`, and checks that
        the file ends there: a file that changed since its size was taken is not packed. */
    bool readWhole (const std::string& path, char* destination, std::uint64_t size, std::string& error)
    {
        const auto fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);

        if (fd < 0)
        {
            error = path + ": " + std::strerror (errno);
            return false;
        }

        std::uint64_t done = 0;
        char probe = 0;
        ssize_t got = 0;

        while (done < size)
        {
            got = ::read (fd, destination + done, (std::size_t) std::min<std::uint64_t> (size - done, 1u << 30));

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                break;

            done += (std::uint64_t) got;
        }

        if (done == size)
            do { got = ::read (fd, &probe, 1); } while (got < 0 && errno == EINTR);

        const auto readError = errno;
        ::close (fd);

        if (done != size || got != 0)
        {
            error = path + (got < 0 ? std::string (": ") + std::strerror (readError) : ": changed while it was packed");
            return false;
        }

        return true;
    }

    /** The part's files, each padded with zeros to the alignment; bytes given in the entries
        move out of them. */
    bool takeContent (PayloadPackWriter::Part& part, Buffer& content, std::vector<FileFacts>& facts, std::string& error)
    {
        if (! part.sources.empty() && part.sources.size() != part.entries.size())
        {
            error = "a part's sources do not match its entries";
            return false;
        }

        const auto sourceOf = [&] (size_t i) { return part.sources.empty() ? PayloadPackWriter::Source {} : part.sources[i]; };
        std::uint64_t total = 0;

        for (size_t i = 0; i < part.entries.size(); ++i)
            if (part.entries[i].kind == PayloadPackWriter::Kind::file)
                total += padded (sourceOf (i).path.empty() ? part.entries[i].content.size() : sourceOf (i).size);

        content = Buffer::ofCapacity ((std::size_t) total);
        content.size = (std::size_t) total;

        if (content.bytes == nullptr)
        {
            error = "no memory for the bundles' " + std::to_string (total) + " bytes";
            return false;
        }
        std::uint64_t offset = 0;

        for (size_t i = 0; i < part.entries.size(); ++i)
        {
            auto& e = part.entries[i];
            const auto source = sourceOf (i);
            facts.push_back ({});

            if (e.kind != PayloadPackWriter::Kind::file)
                continue;

            auto* destination = content.bytes.get() + offset;
            const auto size = source.path.empty() ? e.content.size() : source.size;

            if (! source.path.empty())
            {
                if (! readWhole (source.path, destination, size, error))
                    return false;
            }
            else
            {
                std::memcpy (destination, e.content.data(), size);
                std::string().swap (e.content);
            }

            facts.back() = { (std::uint32_t) libdeflate_crc32 (0, destination, size), size };
            std::memset (destination + size, 0, padded (size) - size);
            offset += padded (size);
        }

        return true;
    }

    int windowLogFor (std::uint64_t bytes)
    {
        int log = 10;

        while (log < 30 && (std::uint64_t { 1 } << log) < bytes)
            ++log;

        return log;
    }

    /** One frame, checksummed, with the base as its prefix; empty on failure. A frame on its
        own gets a window of at most PayloadPackWriter::maxWindowLog, so that the installer can
        decode it in pieces with a window of that size; one against a base reaches back into all
        of the base. */
    Buffer compress (const char* data, std::size_t size, const Buffer* base, int level)
    {
        const std::unique_ptr<ZSTD_CCtx, decltype (&ZSTD_freeCCtx)> context { ZSTD_createCCtx(), &ZSTD_freeCCtx };
        const auto history = base != nullptr ? size + base->size
                                             : std::min<std::uint64_t> (size, std::uint64_t { 1 } << PayloadPackWriter::maxWindowLog);

        if (context == nullptr
             || ZSTD_isError (ZSTD_CCtx_setParameter (context.get(), ZSTD_c_compressionLevel, level))
             || ZSTD_isError (ZSTD_CCtx_setParameter (context.get(), ZSTD_c_enableLongDistanceMatching, 1))
             || ZSTD_isError (ZSTD_CCtx_setParameter (context.get(), ZSTD_c_windowLog, windowLogFor (history)))
             || ZSTD_isError (ZSTD_CCtx_setParameter (context.get(), ZSTD_c_checksumFlag, 1))
             || ZSTD_isError (ZSTD_CCtx_setParameter (context.get(), ZSTD_c_contentSizeFlag, 1)))
            return {};

        if (base != nullptr && ZSTD_isError (ZSTD_CCtx_refPrefix (context.get(), base->bytes.get(), base->size)))
            return {};

        // Left untouched where not written, so that the bound costs no memory.
        const auto bound = ZSTD_compressBound (size);
        auto frame = Buffer::ofCapacity (bound);

        if (frame.bytes == nullptr)
            return {};

        const auto written = ZSTD_compress2 (context.get(), frame.bytes.get(), bound, data, size);

        if (ZSTD_isError (written))
            return {};

        frame.size = written;
        return frame;
    }

    /** Whether compressing against the base is worth it: pieces spread over the part,
        compressed quickly with and without it. A base that saves less than a tenth is not worth
        decoding first at every install; builds of one plug-in share most of their code and save
        far more, while a whole trial on a large part that shares nothing would cost as much as
        packing it. */
    bool baseSavesATenth (const Buffer& content, const Buffer& base)
    {
        constexpr std::size_t numPieces = 8, pieceSize = 64 << 10;
        constexpr int trialLevel = 1;
        std::string sample;

        if (content.size <= numPieces * pieceSize)
            sample.assign (content.bytes.get(), content.size);
        else
            for (std::size_t i = 0; i < numPieces; ++i)
                sample.append (content.bytes.get() + (content.size - pieceSize) / (numPieces - 1) * i, pieceSize);

        const auto alone = compress (sample.data(), sample.size(), nullptr, trialLevel);
        const auto against = compress (sample.data(), sample.size(), &base, trialLevel);
        return alone.size > 0 && against.size > 0 && against.size + against.size / 10 <= alone.size;
    }
}

int PayloadPackWriter::levelFor (std::uint64_t contentBytes)
{
    // Measured on two cores: a few MB of plug-in compress at 19 in about a second; three
    // real-size binaries (200 MB) at 3 in about two seconds.
    if (contentBytes <= (16u << 20))
        return 19;

    return contentBytes <= (64u << 20) ? 9 : 3;
}

bool PayloadPackWriter::write (std::vector<Part> parts, int compressionLevel, const Sink& sink, std::string& error)
{
    std::vector<Buffer> contents (parts.size()), frames (parts.size());
    std::vector<std::vector<FileFacts>> facts (parts.size());

    for (size_t i = 0; i < parts.size(); ++i)
        if (! takeContent (parts[i], contents[i], facts[i], error))
            return false;

    // The parts side by side: each reads only the contents, never another frame.
    std::vector<std::thread> workers;

    for (size_t i = 0; i < parts.size(); ++i)
    {
        workers.emplace_back ([&, i]
        {
            const auto* base = parts[i].base >= 0 ? &contents[(size_t) parts[i].base] : nullptr;

            if (base != nullptr && ! baseSavesATenth (contents[i], *base))
            {
                base = nullptr;
                parts[i].base = -1;
            }

            frames[i] = compress (contents[i].bytes.get(), contents[i].size, base, compressionLevel);
        });
    }

    for (auto& worker : workers)
        worker.join();

    for (const auto& frame : frames)
    {
        if (frame.bytes == nullptr)
        {
            error = "compressing failed";
            return false;
        }
    }

    // The table's length decides where the frames start: written once to measure it.
    const auto makeTable = [&] (std::uint64_t dataStart)
    {
        std::string table;
        put (table, alignment, 4);
        put (table, parts.size(), 4);
        auto frameOffset = dataStart;

        for (size_t i = 0; i < parts.size(); ++i)
        {
            put (table, frameOffset, 8);
            put (table, frames[i].size, 8);
            put (table, contents[i].size, 8);
            put (table, parts[i].base >= 0 ? (std::uint32_t) parts[i].base : 0xffffffffu, 4);
            put (table, parts[i].entries.size(), 4);
            frameOffset += frames[i].size;

            for (size_t j = 0; j < parts[i].entries.size(); ++j)
            {
                const auto& e = parts[i].entries[j];
                put (table, (std::uint8_t) e.kind, 1);
                put (table, e.mode, 2);
                put (table, facts[i][j].crc, 4);
                put (table, facts[i][j].size, 8);
                put (table, (std::uint64_t) e.modificationTime, 8);
                put (table, e.name.size(), 2);
                put (table, e.kind == Kind::link ? e.content.size() : 0, 2);
                table += e.name;

                if (e.kind == Kind::link)
                    table += e.content;
            }
        }

        return table;
    };

    const auto headerSize = 16u;
    const auto table = makeTable (headerSize + makeTable (0).size());

    std::string header ("QMPACK\x01\x00", 8);
    put (header, libdeflate_crc32 (0, table.data(), table.size()), 4);
    put (header, table.size(), 4);
    header += table;

    if (! sink (header.data(), header.size()))
    {
        error = "the pack cannot be written";
        return false;
    }

    for (const auto& frame : frames)
    {
        if (! sink (frame.bytes.get(), frame.size))
        {
            error = "the pack cannot be written";
            return false;
        }
    }

    return true;
}

std::string PayloadPackWriter::write (std::vector<Part> parts, int compressionLevel)
{
    std::string pack, error;

    if (! write (std::move (parts), compressionLevel, [&] (const char* data, std::size_t n) { pack.append (data, n); return true; }, error))
        return {};

    return pack;
}
