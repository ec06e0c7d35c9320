#include "PayloadPackWriter.h"

#include <libdeflate.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
    void put (std::string& out, std::uint64_t value, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            out.push_back ((char) (value >> (8 * i)));
    }

    /** What the table says of a file, taken before its bytes move into its part's content. */
    struct FileFacts
    {
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
    };

    /** The part's files, each padded to the alignment; their bytes move out of the entries. */
    std::string takeContent (PayloadPackWriter::Part& part, std::vector<FileFacts>& facts)
    {
        std::string content;
        std::uint64_t total = 0;

        for (const auto& e : part.entries)
            if (e.kind == PayloadPackWriter::Kind::file)
                total += (e.content.size() + PayloadPackWriter::alignment - 1) / PayloadPackWriter::alignment * PayloadPackWriter::alignment;

        content.reserve (total);

        for (auto& e : part.entries)
        {
            facts.push_back ({});

            if (e.kind != PayloadPackWriter::Kind::file)
                continue;

            facts.back() = { (std::uint32_t) libdeflate_crc32 (0, e.content.data(), e.content.size()), e.content.size() };
            content += e.content;
            std::string().swap (e.content);
            content.resize ((content.size() + PayloadPackWriter::alignment - 1) / PayloadPackWriter::alignment
                              * PayloadPackWriter::alignment, '\0');
        }

        return content;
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
    std::string compress (const std::string& content, const std::string* base, int level)
    {
        const std::unique_ptr<ZSTD_CCtx, decltype (&ZSTD_freeCCtx)> context { ZSTD_createCCtx(), &ZSTD_freeCCtx };
        const auto history = base != nullptr ? content.size() + base->size()
                                             : std::min<std::uint64_t> (content.size(), std::uint64_t { 1 } << PayloadPackWriter::maxWindowLog);

        if (context == nullptr
             || ZSTD_isError (ZSTD_CCtx_setParameter (context.get(), ZSTD_c_compressionLevel, level))
             || ZSTD_isError (ZSTD_CCtx_setParameter (context.get(), ZSTD_c_enableLongDistanceMatching, 1))
             || ZSTD_isError (ZSTD_CCtx_setParameter (context.get(), ZSTD_c_windowLog, windowLogFor (history)))
             || ZSTD_isError (ZSTD_CCtx_setParameter (context.get(), ZSTD_c_checksumFlag, 1))
             || ZSTD_isError (ZSTD_CCtx_setParameter (context.get(), ZSTD_c_contentSizeFlag, 1)))
            return {};

        if (base != nullptr && ZSTD_isError (ZSTD_CCtx_refPrefix (context.get(), base->data(), base->size())))
            return {};

        // Left untouched where not written, so that the bound costs no memory.
        const auto bound = ZSTD_compressBound (content.size());
        const std::unique_ptr<char[]> buffer { new char[bound] };
        const auto written = ZSTD_compress2 (context.get(), buffer.get(), bound, content.data(), content.size());

        if (ZSTD_isError (written))
            return {};

        return std::string (buffer.get(), written);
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

std::string PayloadPackWriter::write (std::vector<Part> parts, int compressionLevel)
{
    std::vector<std::string> contents, frames (parts.size());
    std::vector<std::vector<FileFacts>> facts (parts.size());

    for (size_t i = 0; i < parts.size(); ++i)
        contents.push_back (takeContent (parts[i], facts[i]));

    // The parts side by side: each reads only the contents, never another frame.
    std::vector<std::thread> workers;
    auto failed = false;

    for (size_t i = 0; i < parts.size(); ++i)
    {
        const auto* base = parts[i].base >= 0 ? &contents[(size_t) parts[i].base] : nullptr;
        workers.emplace_back ([&, i, base]
        {
            frames[i] = compress (contents[i], base, compressionLevel);

            // A base that saves little is not worth decoding first at every install: where the
            // frame still holds more than a quarter of the part, the part is tried on its own,
            // which wins unless the base saves a tenth. Builds of one plug-in share most code
            // and come out far below that quarter.
            if (base != nullptr && frames[i].size() > contents[i].size() / 4)
            {
                auto alone = compress (contents[i], nullptr, compressionLevel);

                if (! alone.empty() && alone.size() < frames[i].size() + frames[i].size() / 10)
                {
                    frames[i] = std::move (alone);
                    parts[i].base = -1;
                }
            }
        });
    }

    for (auto& worker : workers)
        worker.join();

    for (size_t i = 0; i < parts.size(); ++i)
        failed = failed || frames[i].empty();

    if (failed)
        return {};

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
            put (table, frames[i].size(), 8);
            put (table, contents[i].size(), 8);
            put (table, parts[i].base >= 0 ? (std::uint32_t) parts[i].base : 0xffffffffu, 4);
            put (table, parts[i].entries.size(), 4);
            frameOffset += frames[i].size();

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

    std::string pack ("QMPACK\x01\x00", 8);
    put (pack, libdeflate_crc32 (0, table.data(), table.size()), 4);
    put (pack, table.size(), 4);
    pack += table;

    for (const auto& frame : frames)
        pack += frame;

    return pack;
}
