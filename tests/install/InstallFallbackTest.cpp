/*
 * Replaces fallocate, fsync, mmap and the engine's qm_getdents64 with versions that pass through
 * to the raw syscalls unless a test switches on a fault. The faults are failing reservation,
 * failing file mappings, fsync or folder-read errors, and EINTR on every other call. They are
 * controlled by atomics and by mutex-guarded path strings, which ScopedFallback and ScopedFaults
 * set and clear at the end of their scope. mmap also counts file mappings under a watched folder.
 * The tests check that files are still written whole on these paths, that no file being written is
 * mapped, and that failures still leave the old bundle. They also check that a failed sync after
 * the swap is reported as a change in place but unconfirmed, and that interrupted calls are
 * retried.
 */
#include "InstallTestSupport.h"

#include "install/BundleInstaller.h"
#include "install/InstallRun.h"

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/syscall.h>

namespace
{
    // Some file systems cannot reserve a file's blocks, and a mapping can fail (the decoded part
    // that another is compressed against is held in shared memory, or else on the heap). The
    // tests make this program meet both.
    enum class Fallback { noReservation, noMapping };

    // Read by the replacements on every call in the process, from any thread.
    std::atomic<bool> reservationFails { false }, mappingFails { false };
    // Counts refusals so a test can show that the engine really met the failing call. Each
    // ScopedFallback resets it.
    std::atomic<int> refusedCalls { 0 };

    // Mappings of files under this folder, counted: a new file mapped to be written has its
    // pages zero-filled first, only to be overwritten.
    std::mutex watchMutex;
    // A path prefix, with the trailing slash; empty means no counting. It is guarded by watchMutex
    // because mmap can run on several threads.
    std::string mappingsWatchedUnder;
    std::atomic<int> watchedMappings { 0 };

    /** Sends the engine down one fallback path while it exists. */
    struct ScopedFallback
    {
        explicit ScopedFallback (Fallback f)
        {
            // Reset before the flag is set, so only refusals made within this scope are counted.
            refusedCalls = 0;
            (f == Fallback::noReservation ? reservationFails : mappingFails) = true;
        }

        // Clears both flags, whichever one was set.
        ~ScopedFallback()   { reservationFails = mappingFails = false; }
    };

    const char* nameOf (Fallback f)
    {
        return f == Fallback::noReservation ? "file system without fallocate" : "mapping fails";
    }

    constexpr Fallback bothFallbacks[] { Fallback::noReservation, Fallback::noMapping };

    //==============================================================================
    // Faults of a failing disk and of signals, planted in the same calls.
    std::atomic<bool> interruptEveryOtherCall { false };
    std::atomic<int> interruptedCalls { 0 };

    std::mutex faultMutex;
    std::string fsyncFailsFor;          // fsync of this folder fails with EIO
    std::string readingFailsIn;         // the next reading of a folder whose path ends so fails

    // Resolves a descriptor through /proc/self/fd and gives an empty string if readlink fails or
    // returns nothing. The length comes from readlink, because the buffer is not NUL-terminated.
    std::string pathOf (int fd)
    {
        char target[4096];
        const auto length = ::readlink (("/proc/self/fd/" + std::to_string (fd)).c_str(), target, sizeof (target));
        return length > 0 ? std::string (target, (size_t) length) : std::string();
    }

    /** True on every other call while calls are being interrupted: the first try of each. */
    bool interruptThisCall()
    {
        // One counter shared by all three replaced calls and all threads. calls++ runs only while
        // interrupting is on, so with calls at 0 the call is interrupted, at 1 it passes, and at 2
        // it is interrupted again.
        static std::atomic<int> calls { 0 };

        if (! interruptEveryOtherCall || calls++ % 2 != 0)
            return false;

        ++interruptedCalls;
        errno = EINTR;
        return true;
    }

    struct ScopedFaults
    {
        // Clears every fault on scope exit. interruptedCalls is kept, so the test can still read
        // it.
        ~ScopedFaults()
        {
            interruptEveryOtherCall = false;
            const std::lock_guard<std::mutex> lock (faultMutex);
            fsyncFailsFor.clear();
            readingFailsIn.clear();
        }
    };
}

// These take the place of the C library's functions in this test program.
extern "C" int fallocate (int fd, int mode, off_t offset, off_t length)
{
    // Interruption is checked first, so a retried call can still meet the refusal below.
    if (interruptThisCall())
        return -1;

    if (reservationFails)
    {
        ++refusedCalls;
        errno = EOPNOTSUPP;
        return -1;
    }

    // The raw syscall reaches the kernel without calling this replacement again.
    return (int) ::syscall (SYS_fallocate, fd, mode, offset, length);
}

extern "C" int fsync (int fd)
{
    if (interruptThisCall())
        return -1;

    {
        const std::lock_guard<std::mutex> lock (faultMutex);

        // Matches the whole path exactly. Unlike the folder-read fault, it stays set and fails
        // every fsync of that folder until cleared.
        if (! fsyncFailsFor.empty() && pathOf (fd) == fsyncFailsFor)
        {
            errno = EIO;
            return -1;
        }
    }

    return (int) ::syscall (SYS_fsync, fd);
}

// Declared with C linkage so the definition below replaces the engine's function of the same name.
extern "C" ssize_t qm_getdents64 (int fd, void* buffer, size_t length);

// The engine's one way of reading a folder, replaced here to make it fail.
extern "C" ssize_t qm_getdents64 (int fd, void* buffer, size_t length)
{
    if (interruptThisCall())
        return -1;

    {
        const std::lock_guard<std::mutex> lock (faultMutex);
        // The descriptor's path is looked up only while a read fault is pending.
        const auto path = readingFailsIn.empty() ? std::string() : pathOf (fd);

        // A suffix match: a folder whose path ends in readingFailsIn fails, wherever it lies.
        if (! readingFailsIn.empty() && path.size() >= readingFailsIn.size()
             && path.compare (path.size() - readingFailsIn.size(), readingFailsIn.size(), readingFailsIn) == 0)
        {
            // Cleared on first use, so the fault strikes once. The test also checks that it is
            // empty, to show the engine read the folder.
            readingFailsIn.clear();
            errno = EIO;
            return -1;
        }
    }

    return (ssize_t) ::syscall (SYS_getdents64, fd, buffer, length);
}

extern "C" void* mmap (void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    // Only file-backed mappings (fd >= 0) are counted, and only when the file's path starts with
    // the watched prefix (rfind at position 0).
    if (fd >= 0)
    {
        const std::lock_guard<std::mutex> lock (watchMutex);

        if (! mappingsWatchedUnder.empty() && pathOf (fd).rfind (mappingsWatchedUnder, 0) == 0)
            ++watchedMappings;
    }

    // Only mappings of files: anonymous ones are memory that others of this program ask for.
    if (mappingFails && fd >= 0)
    {
        ++refusedCalls;
        errno = ENOMEM;
        return MAP_FAILED;
    }

    // syscall() returns -1 and sets errno on error. Cast to a pointer, that is MAP_FAILED, as
    // mmap's callers expect.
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

        // The exact tree the install must produce, built with plain file writes.
        const auto expected = snapshot (expectedFolder);

        // A part compressed against another (a CLAP binary it mostly repeats) needs that part
        // decoded first, into memory that is mapped where mapping works.
        std::vector<PayloadPackWriter::Entry> vst3Entries;

        for (const auto& e : entries)
            vst3Entries.push_back (packEntry (e));

        PayloadPackWriter::Part clap, vst3;
        // The CLAP part is one file holding the same bytes as the VST3 binary, so the VST3 part
        // has a base to be compressed against.
        clap.entries.push_back ({ Formats::get (Formats::clap).getBundleName().toStdString(), PayloadPackWriter::Kind::file,
                                  0755, 0, entries[0].content.toStdString() });
        vst3.entries = vst3Entries;
        vst3.base = 0;
        const auto alone = makeArchive (entries);
        const auto againstBase = toBlock (PayloadPackWriter::write ({ clap, vst3 }, 3));
        // The field the message names must read 0, the index of the CLAP part. Otherwise the cases
        // below would not exercise the decoded base at all.
        ASSERT_EQ (readLE (againstBase, firstPartRecord + 32 + 27 + 11 + 24, 4), 0u) << "the VST3 part is not compressed against the CLAP part";

        const std::pair<const juce::MemoryBlock*, Fallback> cases[] {
            { &alone, Fallback::noReservation },
            { &againstBase, Fallback::noReservation },
            { &againstBase, Fallback::noMapping },
        };

        for (const auto& [archive, fallback] : cases)
        {
            SCOPED_TRACE (juce::String (nameOf (fallback)) + (archive == &alone ? ", on its own" : ", against another part"));
            // Each case starts from an old bundle, so every install replaces one.
            makeOldVst3Bundle (folder);

            const ScopedFallback scope { fallback };
            const auto result = BundleInstaller { folder, vst3Bundle }.install (archive->getData(), archive->getSize());

            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
            // Proves the case took the fallback path rather than passing without meeting the
            // fault.
            EXPECT_GT (refusedCalls.load(), 0) << "the engine never met the failing call";

            // After each case the folder must hold exactly the expected tree, with nothing of the
            // old bundle left.
            EXPECT_EQ (snapshot (folder), expected);
        }
    }

    TEST_F (InstallTest, NoNewFileIsMappedToBeWritten)
    {
        const auto binary = filler (2'000'000);
        PayloadPackWriter::Part clap, vst3;
        clap.entries.push_back ({ Formats::get (Formats::clap).getBundleName().toStdString(), PayloadPackWriter::Kind::file,
                                  0755, 0, binary.toStdString() });
        vst3.entries.push_back (packEntry ({ vst3Bundle + "/Contents/x86_64-linux/QM-505.so", binary + "built for VST3" }));
        vst3.entries.push_back (packEntry ({ vst3Bundle + "/Contents/Resources/moduleinfo.json", "{ \"Version\": \"1.0.0\" }" }));
        vst3.base = 0;
        const auto pack = toBlock (PayloadPackWriter::write ({ clap, vst3 }, 3));
        ASSERT_EQ (readLE (pack, firstPartRecord + 32 + 27 + 11 + 24, 4), 0u) << "the VST3 part is not compressed against the CLAP part";

        {
            const std::lock_guard<std::mutex> lock (watchMutex);
            // The slash limits counting to files under root, not paths that merely begin with the
            // same text.
            mappingsWatchedUnder = root.getFullPathName().toStdString() + "/";
            watchedMappings = 0;
        }

        // Each on its own thread, as a run installs them, and one compressed against the other.
        const InstallRun::Archive archive { pack.getData(), pack.getSize() };
        // All three format folders are the same folder and all three archives the same pack. Only
        // VST3 and CLAP are installed below.
        const InstallRun run { { folder, folder, folder }, { archive, archive, archive } };
        const auto outcomes = run.perform ({ Formats::vst3, Formats::clap }, InstallRun::Mode::install);

        {
            const std::lock_guard<std::mutex> lock (watchMutex);
            // Cleared before checking, so mappings made afterwards are not counted.
            mappingsWatchedUnder.clear();
        }

        for (const auto& outcome : outcomes)
            EXPECT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();

        // Not one file under root may have been mapped during the run.
        EXPECT_EQ (watchedMappings.load(), 0);
        EXPECT_EQ (folder.getChildFile (vst3Bundle + "/Contents/x86_64-linux/QM-505.so").loadFileAsString(), binary + "built for VST3");
        EXPECT_EQ (folder.getChildFile (Formats::get (Formats::clap).getBundleName()).loadFileAsString(), binary);
    }

    TEST_F (InstallTest, WithoutReservationOrMappingAFailureStillLeavesTheOldBundleAsItWas)
    {
        const auto large = makeArchive ({ { vst3Bundle + "/Contents/small.txt", "small" },
                                          { vst3Bundle + "/Contents/large.so", filler (1'500'000) } });

        auto damagedArchive = makeArchive ({ { vst3Bundle + "/Contents/large.so", filler (1'500'000) } });
        // Flips a byte 1000 bytes before the end. The pack's checks must catch it, whichever
        // fallback is active.
        const auto offset = damagedArchive.getSize() - 1000;
        damagedArchive[offset] = (char) (damagedArchive[offset] ^ 0x10);

        for (const auto fallback : bothFallbacks)
        {
            SCOPED_TRACE (nameOf (fallback));
            makeOldVst3Bundle (folder);
            const auto before = snapshot (root);
            const BundleInstaller installer { folder, vst3Bundle };
            // Created after the installer and the snapshot, so only the install calls meet the
            // fault.
            const ScopedFallback scope { fallback };

            EXPECT_EQ (installer.install (damagedArchive.getData(), damagedArchive.getSize()).getErrorMessage(), damaged);
            EXPECT_EQ (snapshot (root), before);

            // A limit below the large file: a write fails after the small file was written.
            const auto tooLarge = withFileSizeLimit (1'000'000, [&] { return installer.install (large.getData(), large.getSize()); });
            EXPECT_EQ (tooLarge.getErrorMessage(), "a file is too large for the disk");
            EXPECT_EQ (snapshot (root), before);
        }
    }

    //==============================================================================
    TEST_F (InstallTest, ASyncThatFailsAfterTheSwapSaysTheChangeIsInPlaceButUnconfirmed)
    {
        const auto archive = makeArchive ({ { vst3Bundle + "/Contents/new.txt", "new" } });
        const BundleInstaller installer { folder, vst3Bundle };
        makeOldVst3Bundle (folder);
        const ScopedFaults faults;
        // Only fsync of the install folder itself fails. Files inside it sync normally, and the
        // swap still happens.
        fsyncFailsFor = folder.getFullPathName().toStdString();

        EXPECT_EQ (describe (installer.install (archive.getData(), archive.getSize())),
                   "installed, but the disk reported an error while saving it: the disk reported a read or write error");
        // The new bundle is in place despite the reported error; the old bundle is gone.
        EXPECT_EQ (snapshot (folder), (std::map<juce::String, juce::String> { { vst3Bundle, "<folder>" },
                                                                              { vst3Bundle + "/Contents", "<folder>" },
                                                                              { vst3Bundle + "/Contents/new.txt", "new" } }));

        auto removed = false;
        // The fault is still set, so the removal's sync of the folder fails too. The removal still
        // happens, and removed reports it.
        EXPECT_EQ (describe (installer.uninstall (&removed)),
                   "removed, but the disk reported an error while saving the removal: the disk reported a read or write error");
        EXPECT_TRUE (removed);
        EXPECT_EQ (childNames (folder), "");
    }

    TEST_F (InstallTest, AFolderThatCannotBeReadWhileSyncingFailsTheInstallBeforeTheSwap)
    {
        const auto archive = makeArchive ({ { vst3Bundle + "/Contents/Resources/new.txt", "new" } });
        makeOldVst3Bundle (folder);
        const auto before = snapshot (root);
        const ScopedFaults faults;
        // The first read of a folder whose path ends so fails once, before the new bundle replaces
        // the old one.
        readingFailsIn = "/bundle/Contents";

        EXPECT_EQ (describe (BundleInstaller { folder, vst3Bundle }.install (archive.getData(), archive.getSize())),
                   "the disk reported a read or write error");
        // Empty only if the one-shot fault was consumed, that is, the folder really was read.
        EXPECT_TRUE (readingFailsIn.empty()) << "the engine never read the folder";
        EXPECT_EQ (snapshot (root), before);
    }

    TEST_F (InstallTest, CallsInterruptedBySignalsAreTriedAgain)
    {
        const auto archive = makeArchive ({ { vst3Bundle + "/Contents/a.txt", filler (100'000) },
                                            { vst3Bundle + "/Contents/b.txt", "b" } });
        const BundleInstaller installer { folder, vst3Bundle };
        makeOldVst3Bundle (folder);
        const ScopedFaults faults;
        interruptedCalls = 0;
        // Every other call to the replaced functions now gets EINTR first. Both runs must retry
        // and still report "ok".
        interruptEveryOtherCall = true;

        EXPECT_EQ (describe (installer.install (archive.getData(), archive.getSize())), "ok");
        EXPECT_EQ (describe (installer.uninstall()), "ok");
        // More than four interruptions shows the retries happened in several calls, not just one.
        EXPECT_GT (interruptedCalls.load(), 4);
        // After install and uninstall, no file of either remains in the folder.
        EXPECT_EQ (childNames (folder), "");
    }
}
