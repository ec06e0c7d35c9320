/*
 * Tests BundleInstaller, StagingArea and InstallRun on the real file system: installing a zip
 * payload into an install folder, replacing or removing a bundle, refusing damaged or escaping
 * archives, and cleaning up after a run that was killed. Helpers build archives in memory.
 * snapshot records every path below a folder, so a test can show that a failed run changed
 * nothing. The fixture can lock a folder or, as root, mount a small tmpfs, and TearDown releases
 * both before the test's members are destroyed.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "BinaryData.h"
#include "ProductInfo.h"
#include "install/BundleInstaller.h"
#include "install/FailureReasons.h"
#include "install/InstallRun.h"
#include "install/StagingArea.h"
#include "TemporaryFolder.h"

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <linux/fs.h>
#include <map>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // The one message expected for every refused archive, including those with escaping paths,
    // duplicate entries or a link written through.
    const juce::String damaged { "the payload archive is damaged" };

    // The top-level folder name every VST3 archive entry starts with.
    const juce::String vst3Bundle = Formats::get (Formats::vst3).getBundleName();

    //==============================================================================
    /** A zip archive built in memory; a path ending in '/' is a folder entry. */
    struct ArchiveEntry
    {
        juce::String path;
        juce::String content;
    };

    // Folder entries are stored at level 0. Other entries use compressionLevel, so 0 gives stored
    // entries and 9 gives deflated ones, and a test can reach both decoding paths. Each stream
    // keeps its own copy of the text, and the builder takes ownership of it.
    juce::MemoryBlock makeArchive (const std::vector<ArchiveEntry>& entries, int compressionLevel = 9)
    {
        juce::ZipFile::Builder builder;

        for (const auto& e : entries)
            builder.addEntry (new juce::MemoryInputStream (e.content.toRawUTF8(), e.content.getNumBytesAsUTF8(), true),
                              e.path.endsWithChar ('/') ? 0 : compressionLevel, e.path, juce::Time::getCurrentTime());

        juce::MemoryBlock archive;
        // false: write from the start of the block. flush sets the block's size to the bytes
        // written before it is returned.
        juce::MemoryOutputStream out (archive, false);
        builder.writeToStream (out, nullptr);
        out.flush();
        return archive;
    }

    /** A string of the given length that deflate shrinks, but not to nothing. */
    juce::String filler (int length)
    {
        // Seeded with the length, so the same length always gives the same text. The numbers 0 to
        // 999 repeat enough for deflate to shrink them, but not to almost nothing; the result is
        // cut to exactly `length` characters.
        juce::MemoryOutputStream s;
        juce::Random random (length);

        while ((int) s.getDataSize() < length)
            s << juce::String (random.nextInt (1000)) << ' ';

        return s.toString().substring (0, length);
    }

    /** Where an entry's data starts in an archive made by makeArchive: after its local header. */
    size_t dataOffsetOfFirstEntry (const juce::MemoryBlock& archive)
    {
        // A zip local header is 30 bytes. Bytes 26–27 hold the name length and 28–29 the
        // extra-field length, both little-endian, and the data follows them. For example, a
        // 27-byte name with no extra field puts the data at 57. This holds only for the entry at
        // offset 0, which is the first one makeArchive writes.
        const auto* bytes = static_cast<const juce::uint8*> (archive.getData());
        return 30u + (size_t) (bytes[26] | bytes[27] << 8) + (size_t) (bytes[28] | bytes[29] << 8);
    }

    //==============================================================================
    /** Short contents verbatim, longer ones by length and hash, to keep failure output readable. */
    juce::String describeContent (const juce::File& file)
    {
        const auto content = file.loadFileAsString();

        // Up to 40 characters verbatim; longer content as its length and a 64-bit hash.
        if (content.length() <= 40)
            return content;

        return juce::String (content.length()) + " characters, hash " + juce::String::toHexString (content.hashCode64());
    }

    /** Everything under a folder, links not followed: relative path -> content, "<folder>"
        or "-> target". Two equal snapshots mean nothing was changed, added or removed. */
    std::map<juce::String, juce::String> snapshot (const juce::File& root)
    {
        std::map<juce::String, juce::String> result;

        // FollowSymlinks::no records a link as a link instead of walking into its target. So a
        // folder outside the root, reached through a link, never enters the snapshot.
        for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        {
            const auto key = f.getRelativePathFrom (root);

            // Checked before isDirectory, which would follow a link to a folder and record it as
            // "<folder>".
            if (f.isSymbolicLink())
                result[key] = "-> " + f.getNativeLinkedTarget();
            else if (f.isDirectory())
                result[key] = "<folder>";
            else
                result[key] = describeContent (f);
        }

        return result;
    }

    /** The names in a folder, sorted and joined, to compare and print readably. */
    juce::String childNames (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add (f.getFileName());

        // false: a case-sensitive sort, so the joined names have a fixed order to compare.
        names.sort (false);
        return names.joinIntoString (", ");
    }

    /** What a host scanning the folder would take for a bundle: anything with the format's
        extension, at any depth (VST3, CLAP), and every sub-folder holding a manifest (LV2). */
    juce::String bundlesAHostFinds (const juce::File& folder, const juce::String& extension)
    {
        juce::StringArray found;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        {
            // Only direct children count as LV2 bundles, since LV2 hosts look one level deep. The
            // extension match applies at any depth.
            const auto isTopLevelFolderWithManifest = f.getParentDirectory() == folder && f.getChildFile ("manifest.ttl").existsAsFile();

            if (f.getFileName().endsWith (extension) || isTopLevelFolderWithManifest)
                found.addIfNotAlreadyThere (f.getRelativePathFrom (folder));
        }

        return found.joinIntoString (", ");
    }

    // Decides whether a folder is locked with the immutable attribute or the permission bits, and
    // whether the mount tests can run.
    bool isRoot()   { return ::geteuid() == 0; }

    /** Writes a text file, creating its folders. */
    void writeFile (const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText (text));
    }

    //==============================================================================
    class InstallTest : public ::testing::Test
    {
    protected:
        // gtest calls TearDown before the members are destroyed, so a folder left locked or
        // mounted by a failed assertion is released first. MNT_DETACH unmounts even while
        // something inside is still open.
        void TearDown() override
        {
            if (lockedFolder != juce::File())
                makeWritableAgain (lockedFolder);

            if (mountPoint != juce::File())
                ::umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH);

        }

        /** An old bundle whose every file says "old", and one file that the new archive lacks. */
        void makeOldVst3Bundle (const juce::File& inFolder) const
        {
            // extra.txt is absent from every new payload, so its absence afterwards shows the old
            // bundle was replaced whole rather than overwritten.
            const auto bundle = inFolder.getChildFile (vst3Bundle);
            writeFile (bundle.getChildFile ("Contents/Resources/moduleinfo.json"), "old");
            writeFile (bundle.getChildFile ("Contents/extra.txt"), "old extra");
        }

        /** Makes a folder refuse changes; root ignores permission bits, but not the immutable
            attribute. False when the file system offers neither. */
        bool makeUnwritable (const juce::File& f)
        {
            // The second argument of setReadOnly is false, so only the folder itself is changed,
            // not its contents. Only the last locked folder is remembered for TearDown.
            if (! (isRoot() ? setImmutable (f, true) : f.setReadOnly (true, false)))
                return false;

            lockedFolder = f;
            return true;
        }

        /** Undoes makeUnwritable(), also for a folder that has since been moved to `f`. */
        void makeWritableAgain (const juce::File& f)
        {
            // Takes the same branch as makeUnwritable, so the lock comes off the way it went on.
            if (isRoot())
                setImmutable (f, false);
            else
                f.setReadOnly (false, false);

            lockedFolder = juce::File();
        }

        static bool setImmutable (const juce::File& f, bool shouldBeImmutable)
        {
            // O_DIRECTORY makes this work on folders only. The flags are read first, so that only
            // the immutable bit changes and the folder's other attributes stay.
            const auto fd = ::open (f.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            auto worked = fd >= 0 && ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;

            flags = shouldBeImmutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            worked = worked && ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;

            // The descriptor is closed whether or not either ioctl worked.
            if (fd >= 0)
                ::close (fd);

            return worked;
        }

        /** A tmpfs of the given size at `folder`; only root may mount. */
        bool mountSmallDisk (const juce::File& atFolder, const char* options)
        {
            // `options` sets the size, for example "size=64k". mountPoint is kept so TearDown can
            // unmount it.
            if (! isRoot() || ! atFolder.createDirectory()
                 || ::mount ("tmpfs", atFolder.getFullPathName().toRawUTF8(), "tmpfs", 0, options) != 0)
                return false;

            mountPoint = atFolder;
            return true;
        }

        const TemporaryFolder temp { "qm_install_test" };
        const juce::File root = temp.folder;
        // Two levels below root and not created here, so the tests begin with a missing install
        // folder.
        const juce::File folder = root.getChildFile ("home/.plugins");

    private:
        juce::File lockedFolder, mountPoint;
    };

    //==============================================================================
    TEST_F (InstallTest, InstallsEachPayloadWholeIntoAMissingFolder)
    {
        for (const auto& format : Formats::all())
        {
            SCOPED_TRACE (format.name);
            // Each format goes into its own folder, which does not exist yet.
            const auto target = folder.getChildFile (format.extension);
            const BundleInstaller installer { target, format.getBundleName() };

            const auto result = installer.install (format.getArchiveData(), format.getArchiveSize());
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

            // Nothing but the bundle: no staging folder is left.
            EXPECT_EQ (childNames (target), format.getBundleName());

            // Every file the archive holds, byte for byte, as the framework's own reader sees it.
            juce::MemoryInputStream archiveStream (format.getArchiveData(), format.getArchiveSize(), false);
            // JUCE's own zip reader gives the expected bytes independently of the installer's
            // decoder.
            juce::ZipFile zip (archiveStream);
            ASSERT_GT (zip.getNumEntries(), 0);

            for (int i = 0; i < zip.getNumEntries(); ++i)
            {
                const auto& name = zip.getEntry (i)->filename;
                const auto installed = target.getChildFile (name);

                if (name.endsWithChar ('/'))
                {
                    EXPECT_TRUE (installed.isDirectory()) << name;
                    continue;
                }

                std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));
                juce::MemoryBlock expected;
                in->readIntoMemoryBlock (expected);
                juce::MemoryBlock actual;
                EXPECT_TRUE (installed.loadFileAsData (actual)) << name;
                EXPECT_TRUE (actual == expected) << name;

                // The stored mode bits (0755 for the shared objects) are not applied.
                struct stat info;
                ASSERT_EQ (::stat (installed.getFullPathName().toRawUTF8(), &info), 0);
                // All three execute bits are cleared, whatever mode the entry stored.
                EXPECT_EQ (info.st_mode & 0111, 0u) << name;
            }
        }
    }

    TEST_F (InstallTest, ReplacesAnExistingBundleWhole)
    {
        makeOldVst3Bundle (folder);
        const BundleInstaller installer { folder, vst3Bundle };

        const auto result = installer.install (BinaryData::vst3_zip, (size_t) BinaryData::vst3_zipSize);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        // extra.txt gone and the new version in moduleinfo.json together show that the old bundle
        // was replaced as a whole.
        const auto bundle = installer.getBundle();
        EXPECT_FALSE (bundle.getChildFile ("Contents/extra.txt").exists());
        EXPECT_TRUE (bundle.getChildFile ("Contents/Resources/moduleinfo.json").loadFileAsString()
                         .contains (juce::String ("\"Version\": \"") + ProductInfo::productVersion + "\""));
        EXPECT_TRUE (bundle.getChildFile ("Contents/x86_64-linux").getChildFile (juce::String (ProductInfo::productName) + ".so").existsAsFile());
        // Only the bundle remains, with no staging folder beside it.
        EXPECT_EQ (childNames (folder), vst3Bundle);
    }

    TEST_F (InstallTest, ReplacesALinkedBundleWithoutTouchingItsTarget)
    {
        const auto elsewhere = root.getChildFile ("elsewhere");
        makeOldVst3Bundle (elsewhere);
        const auto before = snapshot (elsewhere);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        // The bundle in the install folder is made as a link to a bundle outside it.
        ASSERT_TRUE (elsewhere.getChildFile (vst3Bundle).createSymbolicLink (folder.getChildFile (vst3Bundle), false));

        const BundleInstaller installer { folder, vst3Bundle };
        ASSERT_TRUE (installer.install (BinaryData::vst3_zip, (size_t) BinaryData::vst3_zipSize).wasOk());

        // The link itself is replaced by a real folder, and the snapshot shows that its target is
        // unchanged.
        EXPECT_FALSE (installer.getBundle().isSymbolicLink());
        EXPECT_TRUE (installer.getBundle().getChildFile ("Contents/Resources/moduleinfo.json").existsAsFile());
        EXPECT_EQ (snapshot (elsewhere), before);
    }

    TEST_F (InstallTest, KeepsALinkInTheBundleAsALinkButNeverWritesThroughOne)
    {
        const auto outside = root.getChildFile ("outside");
        ASSERT_TRUE (outside.createDirectory().wasOk());
        const auto link = root.getChildFile ("link");
        ASSERT_TRUE (outside.createSymbolicLink (link, false));

        const auto archiveWith = [&] (std::vector<ArchiveEntry> extra)
        {
            juce::ZipFile::Builder builder;
            // The archive carries bundle/lib as a link to `outside`.
            builder.addFile (link, 0, vst3Bundle + "/lib");

            for (const auto& e : extra)
                builder.addEntry (new juce::MemoryInputStream (e.content.toRawUTF8(), e.content.getNumBytesAsUTF8(), true),
                                  9, e.path, juce::Time::getCurrentTime());

            juce::MemoryBlock archive;
            juce::MemoryOutputStream out (archive, false);
            builder.writeToStream (out, nullptr);
            out.flush();
            return archive;
        };

        const BundleInstaller installer { folder, vst3Bundle };
        const auto plain = archiveWith ({});
        ASSERT_TRUE (installer.install (plain.getData(), plain.getSize()).wasOk());
        EXPECT_EQ (installer.getBundle().getChildFile ("lib").getNativeLinkedTarget(), outside.getFullPathName());

        // The second archive writes a file through that link. It is refused as damaged, and
        // `outside` stays empty.
        const auto escaping = archiveWith ({ { vst3Bundle + "/lib/escaped.txt", "out" } });
        const auto result = installer.install (escaping.getData(), escaping.getSize());
        EXPECT_EQ (result.getErrorMessage(), damaged);
        EXPECT_TRUE (outside.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
    }

    //==============================================================================
    TEST_F (InstallTest, UninstallRemovesTheBundleAndSucceedsWhenItIsNotThere)
    {
        const auto linkTarget = root.getChildFile ("target");
        makeOldVst3Bundle (linkTarget);
        const auto targetBefore = snapshot (linkTarget);

        struct Case
        {
            const char* label;
            std::function<void (const juce::File& bundle)> make;
        };

        // Each case shapes the bundle path differently. For a linked bundle only the link may go,
        // and the target snapshot is checked at the end. A broken link, no bundle and no install
        // folder must all succeed.
        const Case cases[] {
            { "folder bundle",  [&] (const juce::File&) { makeOldVst3Bundle (folder); } },
            { "file bundle",    [] (const juce::File& b) { writeFile (b, "a plug-in"); } },
            { "linked bundle",  [&] (const juce::File& b) { linkTarget.getChildFile (vst3Bundle).createSymbolicLink (b, false); } },
            { "broken link",    [&] (const juce::File& b) { root.getChildFile ("gone").createSymbolicLink (b, false); } },
            { "no bundle",      [] (const juce::File&) {} },
            { "no folder",      [&] (const juce::File&) { folder.deleteRecursively(); } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.label);
            // Recreated on every pass, which also brings the folder back after the "no folder"
            // case, so each case checks that a neighbouring plug-in survives.
            writeFile (folder.getChildFile ("other.vst3"), "another plug-in");
            const BundleInstaller installer { folder, vst3Bundle };
            c.make (installer.getBundle());

            const auto result = installer.uninstall();
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

            if (folder.exists())
            {
                EXPECT_EQ (childNames (folder), "other.vst3");
            }
        }

        EXPECT_EQ (snapshot (linkTarget), targetBefore);
    }

    //==============================================================================
    TEST_F (InstallTest, AFailedInstallLeavesTheOldBundleAsItWas)
    {
        const auto deflated = makeArchive ({ { vst3Bundle + "/moduleinfo.json", filler (5000) } });
        const auto stored = makeArchive ({ { vst3Bundle + "/moduleinfo.json", filler (5000) } }, 0);

        // Flips one bit 1000 bytes into the first entry's data. In a stored entry only the
        // checksum can reveal the change.
        const auto withByteFlipped = [] (juce::MemoryBlock archive)
        {
            const auto offset = dataOffsetOfFirstEntry (archive) + 1000;
            archive[offset] = (char) (archive[offset] ^ 0x10);
            return archive;
        };

        struct Case
        {
            const char* label;
            juce::MemoryBlock archive;
        };

        // Beyond damaged data, the cases cover a payload without exactly one bundle, paths that
        // leave the install folder or land on the staging name, and any file beside the bundle.
        // All of them share one message.
        const Case cases[] {
            { "cut short",              { BinaryData::vst3_zip, (size_t) BinaryData::vst3_zipSize - 100 } },
            { "deflated data changed",  withByteFlipped (deflated) },
            { "stored data changed",    withByteFlipped (stored) },
            { "not a zip archive",      { "just some text", 14 } },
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
        };

        // Every case runs against the same old bundle and snapshot, so anything one case left
        // behind would also fail the cases after it.
        makeOldVst3Bundle (folder);
        const auto before = snapshot (root);
        const BundleInstaller installer { folder, vst3Bundle };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.label);
            const auto result = installer.install (c.archive.getData(), c.archive.getSize());

            EXPECT_EQ (result.getErrorMessage(), damaged);
            EXPECT_EQ (snapshot (root), before);
        }
    }

    TEST_F (InstallTest, AnInstallFolderThatIsNoFolderFailsAndStaysAsItWas)
    {
        // The install folder path is made as a plain file, and `linked` as a link to a folder that
        // does not exist.
        writeFile (folder, "not a folder");
        const auto brokenLink = root.getChildFile ("linked");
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
            const auto result = BundleInstaller { c.installFolder, vst3Bundle }.install (BinaryData::vst3_zip, (size_t) BinaryData::vst3_zipSize);
            EXPECT_EQ (result.getErrorMessage(), c.reason);
            EXPECT_EQ (snapshot (root), before);
        }

        // No case creates the missing target of the link.
        EXPECT_FALSE (root.getChildFile ("unmounted").exists());
    }

    TEST_F (InstallTest, AWriteThatFailsHalfwayLeavesTheOldBundleAsItWas)
    {
        // A file-size limit makes the second file fail after the first one was written.
        const auto archive = makeArchive ({ { vst3Bundle + "/Contents/small.txt", "small" },
                                            { vst3Bundle + "/Contents/large.so", filler (300000) } });
        makeOldVst3Bundle (folder);
        const auto before = snapshot (root);

        rlimit previousLimit {};
        ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &previousLimit), 0);
        // SIGXFSZ is ignored so that a write past the limit fails with an error instead of killing
        // the test program.
        const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        // 100000 bytes: small.txt fits, but the 300000-character large.so does not.
        rlimit limit { 100000, previousLimit.rlim_max };
        ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limit), 0);

        const auto result = BundleInstaller { folder, vst3Bundle }.install (archive.getData(), archive.getSize());

        ::setrlimit (RLIMIT_FSIZE, &previousLimit);
        std::signal (SIGXFSZ, previousHandler);

        EXPECT_EQ (result.getErrorMessage(), "a file is too large for the disk");
        EXPECT_EQ (snapshot (root), before);
    }

    TEST_F (InstallTest, AFullDiskFailsBeforeWritingAndLeavesTheOldBundleAsItWas)
    {
        // A 64 KiB disk holds the old bundle but not 200000 bytes. The message is expected to
        // start with "the disk is full (" and carry further detail.
        if (! mountSmallDisk (folder, "size=64k"))
            GTEST_SKIP() << "needs root to mount a small tmpfs";

        makeOldVst3Bundle (folder);
        const auto before = snapshot (folder);
        const auto archive = makeArchive ({ { vst3Bundle + "/Contents/large.so", filler (200000) } });

        const auto result = BundleInstaller { folder, vst3Bundle }.install (archive.getData(), archive.getSize());

        EXPECT_TRUE (result.getErrorMessage().startsWith ("the disk is full (")) << result.getErrorMessage();
        EXPECT_EQ (snapshot (folder), before);
    }

    TEST_F (InstallTest, AnUnwritableInstallFolderFailsBothWaysAndLeavesTheBundleAsItWas)
    {
        struct Case
        {
            const char* label;
            bool onReadOnlyDisk;
            juce::String reason;
        };

        const Case cases[] {
            { "folder not writable", false, "the install folder is not writable" },
            { "read-only disk",      true,  "the install folder is on a read-only disk" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.label);
            const auto target = root.getChildFile (c.label);

            // Room for any payload, a maker's real-size one too, so that only the lock can fail it.
            if (c.onReadOnlyDisk && ! mountSmallDisk (target, "size=1g"))
            {
                std::cout << "[  SKIPPED ] " << c.label << ": needs root to mount a small tmpfs\n";
                continue;
            }

            makeOldVst3Bundle (target);
            const auto before = snapshot (target);
            // The old bundle is written before the lock: the tmpfs is remounted read-only, or the
            // folder is locked.
            const auto locked = c.onReadOnlyDisk ? ::mount (nullptr, target.getFullPathName().toRawUTF8(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0
                                                 : makeUnwritable (target);
            ASSERT_TRUE (locked) << "the file system cannot lock the folder";

            const BundleInstaller installer { target, vst3Bundle };
            EXPECT_EQ (installer.install (BinaryData::vst3_zip, (size_t) BinaryData::vst3_zipSize).getErrorMessage(), c.reason);
            // Uninstalling hits the same lock and gives the same reason.
            EXPECT_EQ (installer.uninstall().getErrorMessage(), c.reason);
            EXPECT_EQ (snapshot (target), before);
        }
    }

    TEST_F (InstallTest, AnUninstallThatCannotDeleteEveryFileSaysSoAndTriesAgainNextTime)
    {
        makeOldVst3Bundle (folder);
        const BundleInstaller installer { folder, vst3Bundle };
        const StagingArea staging { folder, vst3Bundle };
        // Locks a folder inside the bundle, so the bundle can be moved away but moduleinfo.json
        // inside it cannot be deleted.
        ASSERT_TRUE (makeUnwritable (installer.getBundle().getChildFile ("Contents/Resources")));

        EXPECT_EQ (installer.uninstall().getErrorMessage(),
                   "the bundle was removed, but some of its files could not be deleted");

        // Out of the hosts' sight all the same.
        EXPECT_FALSE (installer.getBundle().exists());
        // The locked folder now lies inside the removed bundle in the staging area, so it is
        // unlocked at its new path.
        makeWritableAgain (staging.getRemovedBundle().getChildFile ("Contents/Resources"));

        installer.cleanUpInterruptedRun();
        EXPECT_TRUE (childNames (folder).isEmpty());
    }

    //==============================================================================
    TEST_F (InstallTest, CleansUpWhatAnInterruptedRunLeft)
    {
        using Place = juce::File (StagingArea::*)() const;

        struct Case
        {
            const char* label;
            std::vector<std::pair<Place, juce::String>> bundles;   // where a run left a bundle, and its marker
            juce::String expectedInPlace;                          // marker in place afterwards; "" for no bundle
        };

        const Place inPlace = &StagingArea::getBundle, newOne = &StagingArea::getNewBundle,
                    setAside = &StagingArea::getSetAsideBundle, removed = &StagingArea::getRemovedBundle;

        // A partial new bundle is discarded and the one in place kept. With no bundle in place,
        // the set-aside one is put back rather than the complete new one. A partial set-aside
        // bundle is deleted, and a partly removed bundle leaves no bundle at all.
        const Case cases[] {
            // Also the state of a run killed while deleting the old bundle after an exchange.
            { "killed while unpacking",         { { inPlace, "in place" }, { newOne, "partial" } },     "in place" },
            { "killed between the renames",     { { setAside, "set aside" }, { newOne, "complete" } }, "set aside" },
            { "killed deleting the set-aside",  { { inPlace, "in place" }, { setAside, "partial" } },   "in place" },
            { "killed during an uninstall",     { { removed, "partial" } },                             "" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.label);
            // Each case starts from an empty install folder.
            folder.deleteRecursively();
            const StagingArea staging { folder, vst3Bundle };
            ASSERT_TRUE (staging.getFolder().createDirectory().wasOk());

            for (const auto& [place, marker] : c.bundles)
                writeFile ((staging.*place)().getChildFile ("Contents/marker"), marker);

            BundleInstaller { folder, vst3Bundle }.cleanUpInterruptedRun();

            EXPECT_FALSE (staging.getFolder().exists());
            EXPECT_EQ (staging.getBundle().getChildFile ("Contents/marker").loadFileAsString(), c.expectedInPlace);
        }
    }

    TEST_F (InstallTest, InstallAndUninstallCleanUpFirst)
    {
        const StagingArea staging { folder, vst3Bundle };
        const BundleInstaller installer { folder, vst3Bundle };

        // Leftovers from a killed run must be cleared before the next install or uninstall,
        // leaving only the bundle, or nothing.
        writeFile (staging.getNewBundle().getChildFile ("Contents/partial"), "partial");
        ASSERT_TRUE (installer.install (BinaryData::vst3_zip, (size_t) BinaryData::vst3_zipSize).wasOk());
        EXPECT_EQ (childNames (folder), vst3Bundle);

        writeFile (staging.getRemovedBundle().getChildFile ("Contents/partial"), "partial");
        ASSERT_TRUE (installer.uninstall().wasOk());
        EXPECT_TRUE (childNames (folder).isEmpty());
    }

    TEST_F (InstallTest, ARunKilledJustBeforeTheSwapShowsHostsOnlyTheOldBundleAndIsUndoneNextTime)
    {
        for (const auto& format : Formats::all())
        {
            SCOPED_TRACE (format.name);
            const auto name = format.getBundleName();
            const auto target = folder.getChildFile (format.extension);
            const auto killed = root.getChildFile (juce::String ("killed") + format.extension);

            // The old bundle, with the manifest an LV2 host looks for.
            const auto oldBundle = target.getChildFile (name);
            // The old CLAP bundle is a file; the others are folders holding the manifest an LV2
            // host looks for.
            writeFile (format.index == Formats::clap ? oldBundle : oldBundle.getChildFile ("manifest.ttl"), "old");

            const auto before = snapshot (target);
            BundleInstaller installer { target, name };
            auto stagedSeen = false;

            // Called once the new bundle is staged, before the swap. At that moment a host
            // scanning the folder must find only the old bundle, and copying the whole folder to
            // `killed` freezes the state a kill right there would leave.
            installer.onStaged = [&] (const juce::File& stagingFolder)
            {
                stagedSeen = stagingFolder.isDirectory();
                EXPECT_EQ (bundlesAHostFinds (target, format.extension), name);
                EXPECT_TRUE (target.copyDirectoryTo (killed));
            };

            ASSERT_TRUE (installer.install (format.getArchiveData(), format.getArchiveSize()).wasOk());
            EXPECT_TRUE (stagedSeen);

            // Cleaning up the frozen copy must bring back exactly the folder as it was before the
            // run.
            BundleInstaller { killed, name }.cleanUpInterruptedRun();
            EXPECT_EQ (snapshot (killed), before);
        }
    }

    TEST_F (InstallTest, WithoutAnAtomicExchangeTheOldBundleIsSetAsideAndReplaced)
    {
        const StagingArea staging { folder, vst3Bundle };
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (staging.create().wasOk());
        writeFile (staging.getBundle().getChildFile ("marker"), "old");
        writeFile (staging.getNewBundle().getChildFile ("marker"), "new");

        // Exchange::never forces the two-rename path: the old bundle is set aside and the new one
        // moved into place.
        ASSERT_TRUE (staging.replaceBundle (StagingArea::Exchange::never).wasOk());
        EXPECT_EQ (staging.getBundle().getChildFile ("marker").loadFileAsString(), "new");
        EXPECT_EQ (staging.getSetAsideBundle().getChildFile ("marker").loadFileAsString(), "old");

        // cleanUp then deletes the set-aside bundle and the staging folder, leaving only the
        // bundle.
        EXPECT_TRUE (staging.cleanUp());
        EXPECT_EQ (childNames (folder), vst3Bundle);
    }

    //==============================================================================
    TEST_F (InstallTest, ARunGivesOneOutcomePerAskedFormatAndAFailureStopsNoOther)
    {
        // CLAP's install folder is a file: that format fails, the two around it do not.
        const auto clapFolder = root.getChildFile ("clap-is-a-file");
        writeFile (clapFolder, "not a folder");

        // Install folders in format-index order. CLAP's is a file, so only that format can fail.
        const InstallRun run { { folder.getChildFile ("vst3"), clapFolder, folder.getChildFile ("lv2") } };
        // Deliberately not in index order: outcomes come back in the order asked, so installed[1]
        // is CLAP's.
        const std::vector<int> asked { Formats::lv2, Formats::clap, Formats::vst3 };

        const auto installed = run.perform (asked, InstallRun::Mode::install);
        ASSERT_EQ (installed.size(), asked.size());

        for (size_t i = 0; i < asked.size(); ++i)
        {
            SCOPED_TRACE (Formats::get (asked[i]).name);
            EXPECT_EQ (installed[i].format, asked[i]);
            EXPECT_EQ (installed[i].result.failed(), asked[i] == Formats::clap) << installed[i].result.getErrorMessage();
            EXPECT_EQ (run.getBundle (asked[i]).exists(), asked[i] != Formats::clap);
        }

        EXPECT_EQ (installed[1].result.getErrorMessage(), FailureReasons::installFolderIsFile());

        // Uninstalling only what was asked leaves the other bundle in place.
        const auto removed = run.perform ({ Formats::vst3 }, InstallRun::Mode::uninstall);
        ASSERT_EQ (removed.size(), 1u);
        EXPECT_TRUE (removed[0].result.wasOk()) << removed[0].result.getErrorMessage();
        EXPECT_FALSE (run.getBundle (Formats::vst3).exists());
        EXPECT_TRUE (run.getBundle (Formats::lv2).isDirectory());
    }

    TEST_F (InstallTest, ARunInstallsFromTheArchiveItIsGiven)
    {
        // An explicit folder entry for the bundle, followed by one file in it.
        const auto archive = makeArchive ({ { vst3Bundle + "/", "" }, { vst3Bundle + "/own.txt", "own" } });
        InstallRun run { { folder, folder, folder } };
        // Replaces the built-in VST3 payload for this run; all three formats share one folder, but
        // only VST3 is asked.
        run.setArchive (Formats::vst3, { archive.getData(), archive.getSize() });

        const auto outcomes = run.perform ({ Formats::vst3 }, InstallRun::Mode::install);
        ASSERT_EQ (outcomes.size(), 1u);
        EXPECT_TRUE (outcomes[0].result.wasOk()) << outcomes[0].result.getErrorMessage();
        EXPECT_EQ (run.getBundle (Formats::vst3).getChildFile ("own.txt").loadFileAsString(), "own");
    }

    TEST (Formats, FindsEachFormatByNameInAnyCase)
    {
        // Matching ignores case. An unknown name and the empty string both give nullptr.
        for (const auto& [name, expected] : std::vector<std::pair<const char*, const Format*>> {
                 { "vst3", &Formats::get (Formats::vst3) }, { "CLAP", &Formats::get (Formats::clap) },
                 { "Lv2",  &Formats::get (Formats::lv2) },  { "aax", nullptr }, { "", nullptr } })
            EXPECT_EQ (Formats::find (name), expected) << name;

        // The LV2 default folder is .lv2 below the home folder it is given.
        EXPECT_EQ (Formats::get (Formats::lv2).getDefaultFolder (juce::File ("/home/u")).getFullPathName(), "/home/u/.lv2");
    }
}
