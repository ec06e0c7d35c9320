/*
 * Checks that BundleInstaller::install refuses damaged or unsafe archives and failing folders or
 * disks with a fixed reason, and that each refusal leaves the watched folder exactly as it was.
 * Most tests take a snapshot before the install and compare it with one taken after. A replaced
 * close() can report EIO for one file name while failClose is set. Some cases change a field in a
 * pack's table and then reseal it, so the field under test is the only thing wrong. Tests that
 * mount a tmpfs skip themselves when they cannot.
 */
#include "InstallTestSupport.h"

#include "BinaryData.h"
#include "install/BundleInstaller.h"
#include "install/FailureReasons.h"

#include <atomic>
#include <cerrno>
#include <sys/syscall.h>

namespace
{
    // A file system may report a failed write only when the file is closed (NFS does): the
    // tests make close() report one for a file of this name.
    const char* const closeFailsFor = "close-fails.so";
    // Read by close() on every call in the program. It is set only around one install, so every
    // other close passes through unchanged.
    std::atomic<bool> failClose { false };

    // Finds the descriptor's path through its /proc/self/fd link and checks whether the path ends
    // in closeFailsFor. readlink does not NUL-terminate, so only the returned length is used. A
    // failed readlink returns -1, which is shorter than the name, so the result is false.
    bool isTheFileWhoseCloseFails (int fd)
    {
        char target[4096];
        const auto link = "/proc/self/fd/" + std::to_string (fd);
        const auto length = ::readlink (link.c_str(), target, sizeof (target));
        const std::string name { closeFailsFor };

        // Compares the last name.size() bytes of the link. For the 14-character "close-fails.so"
        // at the end of a path of length L, this means target[L-14] up to target[L].
        return length >= (ssize_t) name.size() && std::string (target + length - (ssize_t) name.size(), name.size()) == name;
    }
}

// Takes the place of the C library's close() in this test program.
extern "C" int close (int fd)
{
    // Decided before the real close, because once the descriptor is closed its /proc link no
    // longer resolves.
    const auto fails = failClose && isTheFileWhoseCloseFails (fd);
    // The real close always runs as a raw syscall, so the descriptor is freed even when an error
    // is reported, as on a file system that reports at close. Calling close() here would call this
    // function again.
    const auto closed = (int) ::syscall (SYS_close, fd);

    if (! fails)
        return closed;

    // A write error reported at close; the installer is expected to map it to "the disk reported a
    // read or write error".
    errno = EIO;
    return -1;
}

namespace
{
    using namespace install_test;

    //==============================================================================
    TEST_F (InstallTest, AFailedInstallLeavesTheOldBundleAsItWas)
    {
        // A valid archive with one 5000-byte file; every byte-level damage case starts from a copy
        // of it.
        const auto good = makeArchive ({ { vst3Bundle + "/moduleinfo.json", filler (5000) } });

        // A pack whose one entry, a file in the bundle, has these bytes as its last part.
        const auto withName = [] (const std::string& lastPart)
        {
            // The entry's name is the only unusual thing, so each name case can fail only on the
            // name.
            PayloadPackWriter::Entry entry;
            entry.name = vst3Bundle.toStdString() + "/" + lastPart;
            entry.content = "a";
            return makePack ({ entry });
        };

        // Flips bit 0x10 of the byte fromEnd bytes before the end of a copy, without repairing any
        // CRC. fromEnd 1 hits the last byte, and 40 hits byte size-40.
        const auto withByteFlipped = [] (juce::MemoryBlock pack, size_t fromEnd)
        {
            const auto offset = pack.getSize() - fromEnd;
            pack[offset] = (char) (pack[offset] ^ 0x10);
            return pack;
        };

        // A change to the table that a tool could have written: its CRC is made good again.
        const auto withTableValue = [] (juce::MemoryBlock pack, size_t offset, std::uint64_t value, int numBytes)
        {
            // resealed recomputes the pack's own CRC, so the pack passes its outer check and only
            // the written field disagrees with the data.
            writeLE (pack, offset, value, numBytes);
            return resealed (pack);
        };

        struct Case
        {
            const char* label;
            juce::MemoryBlock archive;
        };

        // In "table changed", fromEnd is size - (firstEntryRecord + entryCrc), so the flipped byte
        // lies at offset firstEntryRecord + entryCrc, the first entry's stored CRC, and is left
        // unsealed. "cut short" drops the last 100 bytes of the embedded payload. "size in the
        // table" claims 4999 bytes for the 5000-byte file.
        const Case cases[] {
            { "cut short",              { BinaryData::payload_pack, (size_t) BinaryData::payload_packSize - 100 } },
            { "compressed data changed",withByteFlipped (good, 40) },
            { "frame checksum changed", withByteFlipped (good, 1) },
            { "table changed",          withByteFlipped (good, good.getSize() - firstEntryRecord - entryCrc) },
            { "file CRC in the table",  withTableValue (good, firstEntryRecord + entryCrc, 12345, 4) },
            { "size in the table",      withTableValue (good, firstEntryRecord + entrySize, 4999, 8) },
            { "against a missing part", withTableValue (good, firstPartRecord + 24, 7, 4) },
            { "not a pack",             { "just some text", 14 } },
            { "empty",                  {} },
            { "no bundle in it",        makeArchive ({ { "Other.vst3/a.txt", "a" } }) },
            { "bundle twice",           makeArchive ({ { vst3Bundle + "/a.txt", "a" }, { vst3Bundle + "/a.txt", "b" } }) },
            { "file and folder",        makeArchive ({ { vst3Bundle, "a" }, { vst3Bundle + "/a.txt", "b" } }) },
            { "path leaves the folder", makeArchive ({ { vst3Bundle + "/a.txt", "a" }, { "../escaped.txt", "b" } }) },
            { "path through ..",        makeArchive ({ { vst3Bundle + "/../../escaped.txt", "b" } }) },
            { "absolute path",          makeArchive ({ { vst3Bundle + "/a.txt", "a" }, { root.getChildFile ("escaped.txt").getFullPathName(), "b" } }) },
            { "into the staging name",  makeArchive ({ { vst3Bundle + "/a.txt", "a" }, { "." + vst3Bundle + ".staging/x", "b" } }) },
            // Installing never touches other files of the install folder.
            { "file beside the bundle", makeArchive ({ { vst3Bundle + "/a.txt", "a" }, { "README.txt", "b" } }) },
            // Names are taken as the exact text they are, or not at all.
            { "name not UTF-8",         withName ("\xff\xfe.so") },
            { "name cut in a character",withName ("abcde\xe0") },
            { "overlong slash",         withName ("a\xc0\xaf..so") },
            { "surrogate in the name",  withName ("a\xed\xa0\x80.so") },
            { "NUL in the name",        withName (std::string ("a\0b.so", 6)) },
            { "newline in the name",    withName ("a\nb.so") },
            { "escape in the name",     withName ("a\x1b[2J") },
            { "DEL in the name",        withName ("a\x7f.so") },
            { "C1 control in the name", withName ("a\xc2\x85.so") },
        };

        // The snapshot is taken once. Anything one case left behind would also fail the comparison
        // for every later case.
        makeOldVst3Bundle (folder);
        const auto before = snapshot (root);
        // One installer serves all cases in turn.
        const BundleInstaller installer { folder, vst3Bundle };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.label);
            const auto result = installer.install (c.archive.getData(), c.archive.getSize());

            // Every case, whether damaged bytes, an unsafe path or a bad name, must yield the same
            // `damaged` reason.
            EXPECT_EQ (result.getErrorMessage(), damaged);
            EXPECT_EQ (snapshot (root), before);
        }
    }

    TEST_F (InstallTest, AnInstallFolderThatIsNoFolderFailsAndStaysAsItWas)
    {
        // The install folder path becomes a regular file.
        writeFile (folder, "not a folder");
        const auto brokenLink = root.getChildFile ("linked");
        // Creates "linked" as a link to "unmounted", which does not exist, so the link points at
        // nothing.
        ASSERT_TRUE (root.getChildFile ("unmounted").createSymbolicLink (brokenLink, false));
        const auto before = snapshot (root);

        const struct { const char* label; juce::File installFolder; juce::String reason; } cases[] {
            { "a file",                  folder,                        "the install folder path is a file" },
            { "inside a file",           folder.getChildFile ("sub"),   "a part of the install folder path is a file" },
            { "a link to nothing",       brokenLink,                    "the install folder is a link to a folder that does not exist" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.label);
            // Each case gets its own installer for its own folder, all with the valid embedded
            // payload, so only the folder can cause the failure.
            const auto result = BundleInstaller { c.installFolder, vst3Bundle }.install (BinaryData::payload_pack, (size_t) BinaryData::payload_packSize);
            EXPECT_EQ (result.getErrorMessage(), c.reason);
            EXPECT_EQ (snapshot (root), before);
        }

        // The install must not create the missing target of the link.
        EXPECT_FALSE (root.getChildFile ("unmounted").exists());
    }

    TEST_F (InstallTest, AWriteThatFailsHalfwayLeavesTheOldBundleAsItWas)
    {
        // A file-size limit makes the second file fail after the first one was written.
        const auto archive = makeArchive ({ { vst3Bundle + "/Contents/small.txt", "small" },
                                            { vst3Bundle + "/Contents/large.so", filler (300000) } });
        makeOldVst3Bundle (folder);
        const auto before = snapshot (root);

        // Runs the install under a 100000-byte file-size limit. small.txt fits and the 300000-byte
        // large.so does not, so the failure comes after something was already written.
        const auto result = withFileSizeLimit (100000, [&]
        {
            return BundleInstaller { folder, vst3Bundle }.install (archive.getData(), archive.getSize());
        });

        EXPECT_EQ (result.getErrorMessage(), "a file is too large for the disk");
        EXPECT_EQ (snapshot (root), before);
    }

    TEST_F (InstallTest, AFullDiskFailsBeforeWritingAndLeavesTheOldBundleAsItWas)
    {
        // A 64k tmpfs cannot hold the 200000-byte file. The expected reason says the disk is full,
        // rather than a write failing part way through.
        if (! mountSmallDisk (folder, "size=64k"))
            GTEST_SKIP() << "needs root to mount a small tmpfs";

        makeOldVst3Bundle (folder);
        const auto before = snapshot (folder);
        const auto archive = makeArchive ({ { vst3Bundle + "/Contents/large.so", filler (200000) } });

        const auto result = BundleInstaller { folder, vst3Bundle }.install (archive.getData(), archive.getSize());

        // Only the prefix is fixed; the rest of the message is printed on failure.
        EXPECT_TRUE (result.getErrorMessage().startsWith ("the disk is full (")) << result.getErrorMessage();
        EXPECT_EQ (snapshot (folder), before);
    }

    TEST_F (InstallTest, AnUnwritableInstallFolderFailsBothWaysAndLeavesTheBundleAsItWas)
    {
        const auto target = root.getChildFile ("folder not writable");
        makeOldVst3Bundle (target);
        const auto before = snapshot (target);
        // If the file system cannot make the folder unwritable, the test stops here instead of
        // passing for the wrong reason.
        ASSERT_TRUE (makeUnwritable (target)) << "the file system cannot lock the folder";

        const BundleInstaller installer { target, vst3Bundle };
        EXPECT_EQ (installer.install (BinaryData::payload_pack, (size_t) BinaryData::payload_packSize).getErrorMessage(), "the install folder is not writable");
        // Uninstall is refused for the same reason, and the old bundle stays in place.
        EXPECT_EQ (installer.uninstall().getErrorMessage(), "the install folder is not writable");
        EXPECT_EQ (snapshot (target), before);
    }

    TEST_F (InstallTest, AnInstallFolderOnAReadOnlyDiskFailsBothWaysAndLeavesTheBundleAsItWas)
    {
        const auto target = root.getChildFile ("read-only disk");

        // Room for any payload, a maker's real-size one too, so that only the lock can fail it.
        if (! mountSmallDisk (target, "size=1g"))
            GTEST_SKIP() << "needs root to mount a small tmpfs";

        makeOldVst3Bundle (target);
        const auto before = snapshot (target);
        // Remounts the tmpfs read-only after the old bundle is written. Only the read-only state
        // can then fail the calls.
        ASSERT_EQ (::mount (nullptr, target.getFullPathName().toRawUTF8(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);

        const BundleInstaller installer { target, vst3Bundle };
        EXPECT_EQ (installer.install (BinaryData::payload_pack, (size_t) BinaryData::payload_packSize).getErrorMessage(), "the install folder is on a read-only disk");
        EXPECT_EQ (installer.uninstall().getErrorMessage(), "the install folder is on a read-only disk");
        EXPECT_EQ (snapshot (target), before);
    }

    TEST_F (InstallTest, AMissingInstallFolderThatCannotBeCreatedSaysWhy)
    {
        const auto parent = root.getChildFile ("locked");
        // The parent exists but cannot be written to. The install folder lies two levels below it,
        // so it has to be created.
        ASSERT_TRUE (parent.createDirectory().wasOk());
        ASSERT_TRUE (makeUnwritable (parent));

        const auto result = BundleInstaller { parent.getChildFile ("home/.vst3"), vst3Bundle }
                                .install (BinaryData::payload_pack, (size_t) BinaryData::payload_packSize);

        EXPECT_EQ (result.getErrorMessage(), "the install folder cannot be created (no permission)");
        // Creating "home" must not be tried in a way that leaves it behind.
        EXPECT_FALSE (parent.getChildFile ("home").exists());
    }

    TEST_F (InstallTest, AFileSystemWithoutNewFilesGetsTheReasonOfTheCallThatFailedNotAFullDisk)
    {
        // /proc/sys reports no blocks and no free space; what truly fails is making a file.
        const char* probe = "/proc/sys/.qm_install_probe";
        // Tries to create a file directly to learn which errno /proc/sys gives. O_EXCL keeps an
        // existing file from counting as a success.
        const auto fd = ::open (probe, O_RDONLY | O_CREAT | O_EXCL, 0600);
        // errno is saved at once, before any other call can change it.
        const auto probeError = errno;

        // If the file system accepts new files, the premise fails, so the probe is removed and the
        // test skipped.
        if (fd >= 0)
        {
            ::close (fd);
            ::unlink (probe);
            GTEST_SKIP() << "/proc/sys takes new files here";
        }

        const auto result = BundleInstaller { juce::File ("/proc/sys"), vst3Bundle }.install (BinaryData::payload_pack, (size_t) BinaryData::payload_packSize);
        // The reason must be the text for the same errno the probe hit, not one derived from the
        // zero free-space figures.
        EXPECT_EQ (result.getErrorMessage(), FailureReasons::forError (probeError));
        EXPECT_FALSE (result.getErrorMessage().contains ("disk is full"));
    }

    TEST_F (InstallTest, AFileSystemThatReportsNoBlocksAtAllIsNotTakenForAFullOne)
    {
        // A tmpfs without a size limit reports zero blocks, zero free.
        if (! mountSmallDisk (folder, "size=0"))
            GTEST_SKIP() << "needs root to mount a tmpfs";

        const BundleInstaller installer { folder, vst3Bundle };
        const auto result = installer.install (BinaryData::payload_pack, (size_t) BinaryData::payload_packSize);
        // The install must succeed: zero total blocks is read as "nothing known", not as a disk
        // with no room left.
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_TRUE (installer.getBundle().toFile().getChildFile ("Contents/Resources/moduleinfo.json").existsAsFile());
    }

    TEST_F (InstallTest, AFileWhoseCloseReportsAnErrorFailsTheInstallAndLeavesTheOldBundleAsItWas)
    {
        // a.txt closes normally and the second file's close fails, so the failure comes after
        // another file was already written.
        const auto archive = makeArchive ({ { vst3Bundle + "/Contents/a.txt", "a" },
                                            { vst3Bundle + "/Contents/" + closeFailsFor, "b" } });
        makeOldVst3Bundle (folder);
        const auto before = snapshot (root);

        // Set only around the install. The EXPECT checks below do not abort, so the flag is always
        // cleared before they run.
        failClose = true;
        const auto result = BundleInstaller { folder, vst3Bundle }.install (archive.getData(), archive.getSize());
        failClose = false;

        EXPECT_EQ (result.getErrorMessage(), "the disk reported a read or write error");
        EXPECT_EQ (snapshot (root), before);
    }

    //==============================================================================
    /** Bytes that compress, but not to nothing, like machine code. */
    std::string someBytes (size_t size, int seed)
    {
        // All bytes are drawn from a Random seeded with `seed`, so the same arguments always give
        // the same bytes.
        std::string bytes (size, '\0');
        juce::Random random (seed);

        for (size_t i = 0; i < size; ++i)
            bytes[i] = (char) (random.nextInt (i % 7 == 0 ? 256 : 16));

        return bytes;
    }

    TEST_F (InstallTest, AFileInstallsOnlyWhenItDecodesToTheSizeAndCrcTheTableGives)
    {
        // Larger than a step of the writeback, and a whole number of pages.
        const auto content = someBytes (9 << 20, 42);
        PayloadPackWriter::Entry entry;
        entry.name = (vst3Bundle + "/lib.so").toStdString();
        entry.content = content;
        const auto pack = makePack ({ entry });
        // The stored 4-byte little-endian CRC, kept so the cases can write it back or change one
        // bit of it.
        const auto crc = readLE (pack, firstEntryRecord + entryCrc, 4);

        struct Case
        {
            const char* label;
            size_t field;
            std::uint64_t value;
            int numBytes;
        };

        // "as packed" writes the same CRC back, so the resealed pack equals a valid one and must
        // install. The other cases each differ by one bit of the CRC or by ±1 in the size.
        const Case cases[] {
            { "as packed",                  firstEntryRecord + entryCrc,  crc,                 4 },
            { "CRC changed",                firstEntryRecord + entryCrc,  crc ^ 1,             4 },
            { "one byte more in the table", firstEntryRecord + entrySize, content.size() + 1,  8 },
            { "one byte less in the table", firstEntryRecord + entrySize, content.size() - 1,  8 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.label);
            // Each case installs into its own folder, named from the label's lowercase letters.
            // "as packed" gives "aspacked" and "CRC changed" gives "changed", so one case's bundle
            // cannot hide another's failure.
            const auto target = root.getChildFile (juce::String (c.label).retainCharacters ("abcdefghijklmnopqrstuvwxyz"));
            auto changed = pack;
            writeLE (changed, c.field, c.value, c.numBytes);
            // Resealed after the write, so the pack's own CRC passes and only the entry's size or
            // CRC is wrong.
            changed = resealed (changed);

            const auto result = BundleInstaller { target, vst3Bundle }.install (changed.getData(), changed.getSize());

            if (std::string (c.label) == "as packed")
            {
                ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
                juce::MemoryBlock written;
                ASSERT_TRUE (target.getChildFile (vst3Bundle + "/lib.so").loadFileAsData (written));
                // The whole 9 MiB file must come out byte for byte.
                EXPECT_TRUE (written == toBlock (content));
            }
            else
            {
                EXPECT_EQ (result.getErrorMessage(), damaged);
                // A file that does not match its table entry leaves no bundle at all in a folder
                // that had none.
                EXPECT_FALSE (target.getChildFile (vst3Bundle).exists());
            }
        }
    }

    TEST_F (InstallTest, APartCompressedAgainstAnotherInstallsOnlyWithThatPartWhole)
    {
        // Two formats of one plug-in: mostly the same bytes, which the second part stores once.
        const auto shared = someBytes (3 << 20, 7);
        const auto clapBundle = Formats::get (Formats::clap).getBundleName();

        PayloadPackWriter::Part base, other;
        base.entries.push_back ({ clapBundle.toStdString(), PayloadPackWriter::Kind::file, 0755, 0, shared });
        other.entries.push_back ({ vst3Bundle.toStdString(), PayloadPackWriter::Kind::folder, 0755, 0, {} });
        // The VST3 file is the shared bytes without their first 4096, plus a suffix, so it differs
        // from the CLAP file at both ends.
        other.entries.push_back ({ (vst3Bundle + "/lib.so").toStdString(), PayloadPackWriter::Kind::file, 0755, 0,
                                   shared.substr (4096) + "the VST3 entry points" });
        // Makes the second part refer to part 0, the CLAP part, as its base.
        other.base = 0;
        const auto pack = toBlock (PayloadPackWriter::write ({ base, other }, 3));

        // Far smaller than the two parts would be each on its own.
        EXPECT_LT (pack.getSize(), toBlock (PayloadPackWriter::write ({ base }, 3)).getSize() * 11 / 10);

        const auto installed = folder.getChildFile (vst3Bundle + "/lib.so");
        // A fresh folder gets a bundle decoded against the base part. Its file must equal the
        // expected bytes exactly.
        ASSERT_TRUE (BundleInstaller (folder, vst3Bundle).install (pack.getData(), pack.getSize()).wasOk());
        juce::MemoryBlock written;
        ASSERT_TRUE (installed.loadFileAsData (written));
        EXPECT_TRUE (written == toBlock (shared.substr (4096) + "the VST3 entry points"));

        // The base part's frame lies first: damage to it leaves the other part undecodable. The
        // bundle goes first, as one found in place is compared with the table alone.
        ASSERT_TRUE (BundleInstaller (folder, vst3Bundle).uninstall().wasOk());
        auto damagedBase = pack;
        // Reads a 4-byte field at the start of the first part record and uses it as the offset of
        // the base part's frame. The byte 1000 bytes into that frame is then flipped.
        const auto baseFrame = (size_t) readLE (pack, firstPartRecord, 4);
        damagedBase[baseFrame + 1000] = (char) (damagedBase[baseFrame + 1000] ^ 0x10);
        const auto before = snapshot (root);
        // Damage only to the base part must still fail the install of the other part, and must
        // leave no bundle behind.
        EXPECT_EQ (BundleInstaller (folder, vst3Bundle).install (damagedBase.getData(), damagedBase.getSize()).getErrorMessage(), damaged);
        EXPECT_EQ (snapshot (root), before);
    }
}
