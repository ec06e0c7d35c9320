// Inflate benchmark: the deflated entries of the payload archives inflated whole in memory,
// CRC included, by each decoder the engine could use: zlib (the streaming reader), libdeflate
// (the engine's whole-entry reader) and ISA-L's igzip. No disk: the decoders alone.
//
//   qm_bench_inflate <runs> <archive>...
//
// Prints "key value" lines for scripts/bench.sh: the median over the runs of the time to
// inflate every entry of every archive once, per decoder.

#include "install/ZipReader.h"
#include "Median.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;
    using Entry = ZipReader::Entry;
    using Decoder = std::function<bool (const Entry&, juce::uint8* out)>;

    // A negative window-bits value makes zlib read bare deflate data with no header. Output goes
    // straight into a buffer of exactly the entry's uncompressed size in one Z_FINISH call, so
    // anything short of Z_STREAM_END, or a CRC that differs from the entry's, counts as failure.
    bool withZlib (const Entry& e, juce::uint8* out)
    {
        z_stream stream {};

        if (inflateInit2 (&stream, -MAX_WBITS) != Z_OK)
            return false;

        stream.next_in = const_cast<Bytef*> (e.data);
        stream.avail_in = (uInt) e.compressedSize;
        stream.next_out = out;
        stream.avail_out = (uInt) e.uncompressedSize;
        const auto status = inflate (&stream, Z_FINISH);
        // The stream is ended before the result is checked, so zlib's state is freed on success
        // and on failure alike.
        inflateEnd (&stream);
        return status == Z_STREAM_END && crc32 (0, out, (uInt) e.uncompressedSize) == e.crc;
    }

    bool withLibdeflate (const Entry& e, juce::uint8* out)
    {
        // A decompressor is allocated for each entry and freed by the deleter, so its setup is
        // timed, as zlib's init is.
        const std::unique_ptr<libdeflate_decompressor, decltype (&libdeflate_free_decompressor)>
            decompressor { libdeflate_alloc_decompressor(), &libdeflate_free_decompressor };

        // With a null pointer for the actual output size, libdeflate succeeds only if the output
        // exactly fills the given uncompressedSize bytes.
        return libdeflate_deflate_decompress (decompressor.get(), e.data, e.compressedSize, out,
                                              (size_t) e.uncompressedSize, nullptr) == LIBDEFLATE_SUCCESS
            && libdeflate_crc32 (0, out, (size_t) e.uncompressedSize) == e.crc;
    }

    bool withIsal (const Entry& e, juce::uint8* out)
    {
        auto state = std::make_unique<inflate_state>();   // about 40 kB: not for the stack
        isal_inflate_init (state.get());
        state->next_in = const_cast<juce::uint8*> (e.data);
        state->avail_in = (juce::uint32) e.compressedSize;
        state->next_out = out;
        state->avail_out = (juce::uint32) e.uncompressedSize;
        // ISAL_DEFLATE selects bare deflate with no gzip or zlib wrapper. The CRC is then computed
        // separately with crc32_gzip_refl, the same CRC-32 that zip stores.
        state->crc_flag = ISAL_DEFLATE;

        return isal_inflate_stateless (state.get()) == ISAL_DECOMP_OK
            && state->total_out == (juce::uint32) e.uncompressedSize
            && crc32_gzip_refl (0, out, (juce::uint64) e.uncompressedSize) == e.crc;
    }
}

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s <runs> <archive>...\n", argv[0]);
        return 2;
    }

    const int runs = std::max (1, std::atoi (argv[1]));
    // All archives are loaded before any reader is built. The readers and the entry pointers refer
    // to these blocks, and the blocks can still move while this vector grows.
    std::vector<juce::MemoryBlock> archives;
    std::vector<std::unique_ptr<ZipReader>> readers;
    std::vector<const Entry*> entries;
    juce::int64 largest = 0, total = 0;

    for (int i = 2; i < argc; ++i)
    {
        archives.emplace_back();

        if (! juce::File (argv[i]).loadFileAsData (archives.back()))
        {
            std::fprintf (stderr, "qm_bench_inflate: cannot read %s\n", argv[i]);
            return 1;
        }
    }

    for (const auto& archive : archives)
    {
        readers.push_back (std::make_unique<ZipReader> (archive.getData(), archive.getSize()));

        for (const auto& e : readers.back()->getEntries())
        {
            // Stored entries need no inflating and are left out of both the timing and the totals.
            if (! e.isDeflated)
                continue;

            entries.push_back (&e);
            largest = std::max (largest, e.uncompressedSize);
            total += e.uncompressedSize;
        }
    }

    // One buffer, sized for the largest entry, is reused by every decoder and entry. The extra
    // byte keeps it non-empty when no entry is deflated.
    juce::HeapBlock<juce::uint8> out ((size_t) largest + 1, true);
    // std::map orders its keys, so each run goes isal, libdeflate, then zlib.
    const std::map<std::string, Decoder> decoders { { "zlib", withZlib }, { "libdeflate", withLibdeflate }, { "isal", withIsal } };
    std::map<std::string, std::vector<double>> ms;

    // The decoders take turns within each run, so that load from other programs falls on all.
    for (int run = 0; run <= runs; ++run)
    {
        for (const auto& [name, decode] : decoders)
        {
            const auto start = Clock::now();

            for (const auto* e : entries)
            {
                // A decode error or CRC mismatch in any decoder ends the benchmark with status 1.
                if (! decode (*e, out))
                {
                    std::fprintf (stderr, "qm_bench_inflate: %s failed on %s\n", name.c_str(), e->name.toRawUTF8());
                    return 1;
                }
            }

            // Pass 0 only warms up and is not recorded. With runs = 5 there are 6 passes and 5
            // times for each decoder, so every vector has at least one value for min_element.
            if (run > 0)
                ms[name].push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
        }
    }

    // The MB figure is the total uncompressed bytes divided by 2^20.
    std::printf ("inflate_entries %d\ninflate_mb %.0f\n", (int) entries.size(), (double) total / (1 << 20));

    for (const auto& [name, values] : ms)
        std::printf ("inflate_%s_ms %.0f\ninflate_%s_min_ms %.0f\ninflate_%s_max_ms %.0f\n", name.c_str(), median (values),
                     name.c_str(), *std::min_element (values.begin(), values.end()),
                     name.c_str(), *std::max_element (values.begin(), values.end()));

    return 0;
}
