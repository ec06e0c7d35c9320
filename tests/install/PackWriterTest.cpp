#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "install/PayloadPack.h"
#include "PayloadPackWriter.h"

#include <fstream>
#include <random>

namespace
{
    using Kind = PayloadPackWriter::Kind;

    std::string randomBytes (size_t size, unsigned seed)
    {
        std::mt19937 generator { seed };
        std::string bytes (size, '\0');

        for (auto& c : bytes)
            c = (char) (generator() & 0xff);

        return bytes;
    }

    /** A folder of its own, removed with what it holds. */
    struct ScratchFolder
    {
        ScratchFolder()     { folder.createDirectory(); }
        ~ScratchFolder()    { folder.deleteRecursively(); }

        std::string write (const juce::String& name, const std::string& bytes) const
        {
            // Not File::replaceWithData, which deletes a file it is given no bytes for.
            const auto path = folder.getChildFile (name).getFullPathName().toStdString();
            std::ofstream (path, std::ios::binary).write (bytes.data(), (std::streamsize) bytes.size());
            return path;
        }

        const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("pack-writer", "");
    };

    PayloadPackWriter::Part bundleOf (const std::string& binary, const std::string& text)
    {
        PayloadPackWriter::Part part;
        part.entries.push_back ({ "QM-505.lv2", Kind::folder, 0755, 1700000000, {} });
        part.entries.push_back ({ "QM-505.lv2/empty.ttl", Kind::file, 0644, 1700000001, {} });
        part.entries.push_back ({ "QM-505.lv2/lib.so", Kind::file, 0755, 1700000002, binary });
        part.entries.push_back ({ "QM-505.lv2/link.so", Kind::link, 0, 1700000003, "lib.so" });
        part.entries.push_back ({ "QM-505.lv2/manifest.ttl", Kind::file, 0644, 1700000004, text });
        return part;
    }

    //==============================================================================
    // The packer lists files and reads their bytes only while their part is put together: the
    // pack must be the one their bytes given in memory make.
    TEST (PackWriter, FilesReadFromTheDiskPackAsTheirBytesGivenInMemory)
    {
        const ScratchFolder scratch;
        const auto binary = randomBytes (100000, 1) + std::string (50000, 'x');
        const std::string text = "<urn:qm505> a <http://lv2plug.in/ns/lv2core#Plugin> .\n";

        auto fromDisk = bundleOf ({}, {});
        fromDisk.sources = { {}, { scratch.write ("empty", {}), 0 }, { scratch.write ("lib", binary), binary.size() },
                             {}, { scratch.write ("manifest", text), text.size() } };

        const auto inMemory = PayloadPackWriter::write ({ bundleOf (binary, text) }, 3);
        const auto read = PayloadPackWriter::write ({ fromDisk }, 3);
        ASSERT_FALSE (inMemory.empty());
        EXPECT_TRUE (read == inMemory);

        const PayloadPack pack (read.data(), read.size());
        ASSERT_TRUE (pack.isValid());
        const auto& part = pack.getParts().front();
        std::string content (part.contentSize, '\0');
        ASSERT_TRUE (pack.decode (part, nullptr, content.data()));
        EXPECT_TRUE (PayloadPack::checkFiles (part, content.data()));
        EXPECT_EQ (content.substr (part.entries[2].contentOffset, binary.size()), binary);
    }

    // A file that is not the length it was listed with changed while the bundles were packed:
    // no pack is made of it, and the reason names the file.
    TEST (PackWriter, AFileThatChangedSinceItWasListedIsRefusedByName)
    {
        const ScratchFolder scratch;
        const std::string bytes (5000, 'b');
        const auto path = scratch.write ("lib", bytes);

        const struct { const char* what; std::string path; std::uint64_t listedSize; const char* reason; } cases[] {
            { "grown",   path, bytes.size() - 1, "changed while it was packed" },
            { "shrunk",  path, bytes.size() + 1, "changed while it was packed" },
            { "removed", scratch.folder.getChildFile ("gone").getFullPathName().toStdString(), 10, "No such file" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            PayloadPackWriter::Part part;
            part.entries.push_back ({ "QM-505.clap", Kind::file, 0755, 0, {} });
            part.sources = { { c.path, c.listedSize } };

            std::string error;
            const auto written = PayloadPackWriter::write ({ part }, 3, [] (const char*, std::size_t) { return true; }, error);
            EXPECT_FALSE (written);
            EXPECT_NE (error.find (c.path), std::string::npos) << error;
            EXPECT_NE (error.find (c.reason), std::string::npos) << error;
        }
    }

    // A part marked with a base is stored against it only where the base saves: another build
    // of the same code is, a part that shares nothing with it is stored on its own, so that
    // installing it never decodes the base for nothing.
    TEST (PackWriter, APartIsStoredAgainstItsBaseOnlyWhereTheBaseSaves)
    {
        const auto baseBinary = randomBytes (3 << 20, 2);
        const struct { const char* what; std::string binary; int expectedBase; } cases[] {
            { "another build of the base's code", "entry points" + baseBinary.substr (1000) + "more", 0 },
            { "nothing in common with the base", randomBytes (3 << 20, 3), -1 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            PayloadPackWriter::Part base, other = bundleOf (c.binary, "manifest");
            base.entries.push_back ({ "QM-505.clap", Kind::file, 0755, 0, baseBinary });
            other.base = 0;

            const auto bytes = PayloadPackWriter::write ({ base, other }, 3);
            const PayloadPack pack (bytes.data(), bytes.size());
            ASSERT_TRUE (pack.isValid());
            ASSERT_EQ (pack.getParts().size(), 2u);
            EXPECT_EQ (pack.getParts()[1].base, c.expectedBase);

            // Either way the part decodes to its files.
            const auto& part = pack.getParts()[1];
            std::string baseContent (pack.getParts()[0].contentSize, '\0'), content (part.contentSize, '\0');
            ASSERT_TRUE (pack.decode (pack.getParts()[0], nullptr, baseContent.data()));
            ASSERT_TRUE (pack.decode (part, part.base >= 0 ? baseContent.data() : nullptr, content.data()));
            EXPECT_TRUE (PayloadPack::checkFiles (part, content.data()));

            if (c.expectedBase >= 0)
            {
                EXPECT_LT (bytes.size(), baseBinary.size() + baseBinary.size() / 10);
            }
        }
    }
}
