#include "InstallTestSupport.h"

#include "install/BundleInstaller.h"

#include <atomic>
#include <cerrno>
#include <sys/mman.h>
#include <sys/syscall.h>

namespace
{
    // Some file systems cannot reserve a file's blocks, and a mapping can fail; the engine then
    // writes each entry in pieces. The tests make this program meet both.
    enum class Fallback { noReservation, noMapping };

    std::atomic<bool> reservationFails { false }, mappingFails { false };
    std::atomic<int> refusedCalls { 0 };

    /** Sends the engine down one fallback path while it exists. */
    struct ScopedFallback
    {
        explicit ScopedFallback (Fallback f)
        {
            refusedCalls = 0;
            (f == Fallback::noReservation ? reservationFails : mappingFails) = true;
        }

        ~ScopedFallback()   { reservationFails = mappingFails = false; }
    };

    const char* nameOf (Fallback f)
    {
        return f == Fallback::noReservation ? "file system without fallocate" : "mapping fails";
    }

    constexpr Fallback bothFallbacks[] { Fallback::noReservation, Fallback::noMapping };
}

// These take the place of the C library's functions in this test program.
extern "C" int fallocate (int fd, int mode, off_t offset, off_t length)
{
    if (reservationFails)
    {
        ++refusedCalls;
        errno = EOPNOTSUPP;
        return -1;
    }

    return (int) ::syscall (SYS_fallocate, fd, mode, offset, length);
}

extern "C" void* mmap (void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    // Only mappings of files: anonymous ones are memory that others of this program ask for.
    if (mappingFails && fd >= 0)
    {
        ++refusedCalls;
        errno = ENOMEM;
        return MAP_FAILED;
    }

    return reinterpret_cast<void*> (::syscall (SYS_mmap, address, length, protection, flags, fd, offset));
}

namespace
{
    using namespace install_test;

    //==============================================================================
    TEST_F (InstallTest, WithoutReservationOrMappingEveryFileIsStillWrittenWhole)
    {
        // Larger than the pieces the engine writes, and not a multiple of them.
        const std::vector<ArchiveEntry> entries {
            { vst3Bundle + "/Contents/x86_64-linux/QM-505.so", filler (2'500'001) },
            { vst3Bundle + "/Contents/Resources/moduleinfo.json", "{ \"Version\": \"1.0.0\" }" },
            { vst3Bundle + "/Contents/empty.txt", "" },
        };

        const auto expectedFolder = root.getChildFile ("expected");

        for (const auto& e : entries)
            writeFile (expectedFolder.getChildFile (e.path), e.content);

        const auto expected = snapshot (expectedFolder);

        for (const auto compressionLevel : { 9, 0 })
        {
            const auto archive = makeArchive (entries, compressionLevel);

            for (const auto fallback : bothFallbacks)
            {
                SCOPED_TRACE (juce::String (nameOf (fallback)) + (compressionLevel == 0 ? ", stored" : ", deflated"));
                makeOldVst3Bundle (folder);

                const ScopedFallback scope { fallback };
                const auto result = BundleInstaller { folder, vst3Bundle }.install (archive.getData(), archive.getSize());

                ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
                EXPECT_GT (refusedCalls.load(), 0) << "the engine never met the failing call";

                EXPECT_EQ (snapshot (folder), expected);
            }
        }
    }

    TEST_F (InstallTest, WithoutReservationOrMappingAFailureStillLeavesTheOldBundleAsItWas)
    {
        const auto large = makeArchive ({ { vst3Bundle + "/Contents/small.txt", "small" },
                                          { vst3Bundle + "/Contents/large.so", filler (1'500'000) } });

        auto damagedArchive = makeArchive ({ { vst3Bundle + "/Contents/large.so", filler (1'500'000) } });
        const auto offset = dataOffsetOfFirstEntry (damagedArchive) + 100000;
        damagedArchive[offset] = (char) (damagedArchive[offset] ^ 0x10);

        for (const auto fallback : bothFallbacks)
        {
            SCOPED_TRACE (nameOf (fallback));
            makeOldVst3Bundle (folder);
            const auto before = snapshot (root);
            const BundleInstaller installer { folder, vst3Bundle };
            const ScopedFallback scope { fallback };

            EXPECT_EQ (installer.install (damagedArchive.getData(), damagedArchive.getSize()).getErrorMessage(), damaged);
            EXPECT_EQ (snapshot (root), before);

            // A limit below the large file: a write fails after the small file was written.
            const auto tooLarge = withFileSizeLimit (1'000'000, [&] { return installer.install (large.getData(), large.getSize()); });
            EXPECT_EQ (tooLarge.getErrorMessage(), "a file is too large for the disk");
            EXPECT_EQ (snapshot (root), before);
        }
    }
}
