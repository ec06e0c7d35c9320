/*
 * Runs BundleInstaller, BundleVerifier, InstallRun, RunProgress and Formats end to end against a
 * real file system. Most tests use the install_test fixture's root and install folder. They
 * install either the embedded payload or an archive built on the spot, then inspect raw names,
 * bytes, modes and change times. Local helpers go past juce::File to POSIX calls so that the
 * umask, non-UTF-8 names and ctime can be set or observed. The checks cover whole replacement,
 * link handling, permission narrowing, reinstalls that write nothing, per-format outcomes of a
 * run, and the work counts behind its progress figure.
 */
#include "InstallTestSupport.h"

#include "BinaryData.h"
#include "ProductInfo.h"
#include "install/BundleInstaller.h"
#include "install/BundleVerifier.h"
#include "install/FailureReasons.h"
#include "install/InstallRun.h"
#include "payload/Payload.h"

#include <cstring>
#include <dirent.h>
#include <functional>
#include <set>
#include <sys/stat.h>

namespace
{
    using namespace install_test;

    // The umask can only be read by setting it, so the mask is briefly set to 0 and then put back.
    // The returned value is the process's mask at the time of the call.
    mode_t currentUmask()
    {
        const auto mask = ::umask (0);
        ::umask (mask);
        return mask;
    }

    /** The names in a folder as the system gives them, bytes that are not UTF-8 included. */
    std::set<std::string> rawNamesIn (const std::string& folderPath)
    {
        // Names are kept as std::string bytes so a name that is not valid UTF-8 compares exactly.
        // A folder that cannot be opened gives an empty set.
        std::set<std::string> names;

        if (auto* dir = ::opendir (folderPath.c_str()))
        {
            while (const auto* entry = ::readdir (dir))
                if (std::string (entry->d_name) != "." && std::string (entry->d_name) != "..")
                    names.insert (entry->d_name);

            ::closedir (dir);
        }

        return names;
    }

    /** Sets the umask for a test's duration. */
    struct ScopedUmask
    {
        // umask returns the mask it replaces, so previous holds what the destructor puts back.
        // Nested guards undo in reverse order, which the 022 and 077 guards in one test below rely
        // on.
        explicit ScopedUmask (mode_t mask) : previous (::umask (mask)) {}
        ~ScopedUmask()  { ::umask (previous); }
        const mode_t previous;
    };

    //==============================================================================
    TEST_F (InstallTest, InstallsEachPayloadWholeIntoAMissingFolder)
    {
        // Counts installed files with any execute bit across all formats. The final check needs at
        // least one.
        auto executables = 0;

        for (const auto& format : Formats::all())
        {
            SCOPED_TRACE (format.name);
            const auto target = folder.getChildFile (format.extension);
            const BundleInstaller installer { target, format.getBundleName() };
            const auto archive = Payload::archives()[(size_t) format.index];

            const auto result = installer.install (archive.data, archive.size);
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

            // Nothing but the bundle: no staging folder is left.
            EXPECT_EQ (childNames (target), format.getBundleName());

            // Every file of the bundle it was packed from, byte for byte, and nothing else.
            const auto source = juce::File (QM_PAYLOAD_BUNDLE_DIR).getChildFile (format.getBundleName());
            const auto installedBundle = target.getChildFile (format.getBundleName());
            ASSERT_TRUE (source.exists());
            // FollowSymlinks::no lists links in the source as entries of their own, without
            // descending into their targets.
            auto sourceFiles = source.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no);

            // A bundle that is one file rather than a folder has no children, so the file itself
            // is compared with the installed bundle path.
            if (source.existsAsFile())
                sourceFiles.add (source);

            std::set<juce::String> expectedPaths, installedPaths;

            for (const auto& f : installedBundle.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
                installedPaths.insert (f.getRelativePathFrom (installedBundle));

            for (const auto& original : sourceFiles)
            {
                // The bundle itself maps to an empty relative path and to installedBundle. It is
                // not added to expectedPaths because the installed listing holds children only.
                const auto relative = original == source ? juce::String() : original.getRelativePathFrom (source);
                const auto installed = relative.isEmpty() ? installedBundle : installedBundle.getChildFile (relative);

                if (relative.isNotEmpty())
                    expectedPaths.insert (relative);

                if (original.isDirectory())
                {
                    EXPECT_TRUE (installed.isDirectory()) << relative;
                    continue;
                }

                juce::MemoryBlock expected, actual;
                ASSERT_TRUE (original.loadFileAsData (expected));
                EXPECT_TRUE (installed.loadFileAsData (actual)) << relative;
                EXPECT_TRUE (actual == expected) << relative;

                // Shared objects are packed 0755, everything else 0644; narrowed by the umask.
                const auto isElf = expected.getSize() >= 4 && std::memcmp (expected.getData(), "\x7f" "ELF", 4) == 0;
                // For example, under umask 022 an ELF file expects 0755 and any other file 0644,
                // while under 027 they would be 0750 and 0640. Only the low twelve bits are
                // compared, so the file type does not count.
                struct stat info;
                ASSERT_EQ (::stat (installed.getFullPathName().toRawUTF8(), &info), 0);
                EXPECT_EQ (info.st_mode & 07777, (isElf ? 0755u : 0644u) & ~currentUmask()) << relative;
                executables += (info.st_mode & 0111) != 0 ? 1 : 0;
            }

            // Compared after the loop, so a missing or extra path anywhere in the bundle fails the
            // format, not only a wrong byte.
            EXPECT_EQ (installedPaths, expectedPaths);
        }

        EXPECT_GT (executables, 0) << "no payload file is stored executable";
    }

    TEST_F (InstallTest, ReplacesAnExistingBundleWhole)
    {
        // After the install, Contents/extra.txt must be gone and moduleinfo.json must carry the
        // current version, so the old bundle is replaced rather than merged.
        makeOldVst3Bundle (folder);
        const BundleInstaller installer { folder, vst3Bundle };

        const auto result = installer.install (BinaryData::payload_pack, (size_t) BinaryData::payload_packSize);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        const auto bundle = installer.getBundle().toFile();
        EXPECT_FALSE (bundle.getChildFile ("Contents/extra.txt").exists());
        EXPECT_TRUE (bundle.getChildFile ("Contents/Resources/moduleinfo.json").loadFileAsString()
                         .contains (juce::String ("\"Version\": \"") + ProductInfo::productVersion + "\""));
        EXPECT_TRUE (bundle.getChildFile ("Contents/x86_64-linux").getChildFile (juce::String (ProductInfo::productName) + ".so").existsAsFile());
        // Only the bundle remains in folder: no staging or backup copy is left beside it.
        EXPECT_EQ (childNames (folder), vst3Bundle);
    }

    TEST_F (InstallTest, AFileLongerThanTheDecodersHistoryIsWrittenWhole)
    {
        // The decoder keeps only its window (8 MB) of what it decoded and starts over at the
        // start of it: the second copy of each half repeats the first from 7 MB back, across
        // that point, and the file ends in a piece shorter than the rest.
        const auto first = filler (4'000'000), second = filler (3'000'000);
        // 4,000,000 + 3,000,000 twice, plus 123,457, makes 14,123,457 bytes. The repeated halves
        // therefore lie 7,000,000 bytes apart, and the file is longer than the window.
        const auto content = first + second + first + second + filler (123'457);
        // A second entry after the large file shows the decoder stays in step once the long file
        // ends.
        const auto archive = makeArchive ({ { vst3Bundle + "/Contents/x86_64-linux/QM-505.so", content },
                                            { vst3Bundle + "/Contents/after.txt", "after" } });
        const BundleInstaller installer { folder, vst3Bundle };

        const auto result = installer.install (archive.getData(), archive.getSize());
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        const auto bundle = installer.getBundle().toFile();
        juce::MemoryBlock written;
        ASSERT_TRUE (bundle.getChildFile ("Contents/x86_64-linux/QM-505.so").loadFileAsData (written));
        ASSERT_EQ (written.getSize(), content.getNumBytesAsUTF8());
        EXPECT_EQ (std::memcmp (written.getData(), content.toRawUTF8(), written.getSize()), 0);
        EXPECT_EQ (bundle.getChildFile ("Contents/after.txt").loadFileAsString(), "after");
        // The verifier must also find the freshly written bundle matching the archive.
        EXPECT_TRUE (BundleVerifier (folder, vst3Bundle).verify (archive.getData(), archive.getSize()).isIntact());
    }

    TEST_F (InstallTest, ReplacesALinkedBundleWithoutTouchingItsTarget)
    {
        // The old bundle lives outside the install folder and is reached only through a symbolic
        // link at the bundle's path.
        const auto elsewhere = root.getChildFile ("elsewhere");
        makeOldVst3Bundle (elsewhere);
        const auto before = snapshot (elsewhere);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        // The link is created at folder's bundle path and points into elsewhere, so any write
        // through it would show in the later snapshot.
        ASSERT_TRUE (elsewhere.getChildFile (vst3Bundle).createSymbolicLink (folder.getChildFile (vst3Bundle), false));

        const BundleInstaller installer { folder, vst3Bundle };
        ASSERT_TRUE (installer.install (BinaryData::payload_pack, (size_t) BinaryData::payload_packSize).wasOk());

        // The link becomes a real folder, while elsewhere's snapshot stays as it was before the
        // install.
        EXPECT_FALSE (installer.getBundle().toFile().isSymbolicLink());
        EXPECT_TRUE (installer.getBundle().toFile().getChildFile ("Contents/Resources/moduleinfo.json").existsAsFile());
        EXPECT_EQ (snapshot (elsewhere), before);
    }

    TEST_F (InstallTest, KeepsALinkInTheBundleAsALinkButNeverWritesThroughOne)
    {
        const auto outside = root.getChildFile ("outside");
        ASSERT_TRUE (outside.createDirectory().wasOk());
        const auto link = root.getChildFile ("link");
        ASSERT_TRUE (outside.createSymbolicLink (link, false));

        // Every archive starts with lib as a link to outside's absolute path, and any extra
        // entries follow it.
        const auto archiveWith = [&] (std::vector<ArchiveEntry> extra)
        {
            PayloadPackWriter::Entry linkEntry;
            linkEntry.name = (vst3Bundle + "/lib").toStdString();
            linkEntry.kind = PayloadPackWriter::Kind::link;
            linkEntry.content = outside.getFullPathName().toStdString();
            std::vector<PayloadPackWriter::Entry> entries { linkEntry };

            for (const auto& e : extra)
                entries.push_back (packEntry (e));

            return makePack (entries);
        };

        const BundleInstaller installer { folder, vst3Bundle };
        const auto plain = archiveWith ({});
        ASSERT_TRUE (installer.install (plain.getData(), plain.getSize()).wasOk());
        // A link entry is recreated as a link with its stored target, not followed or copied.
        EXPECT_EQ (installer.getBundle().toFile().getChildFile ("lib").getNativeLinkedTarget(), outside.getFullPathName());

        // An entry below lib would have to be written through the link into outside. The install
        // refuses with the damaged message, and outside stays empty.
        const auto escaping = archiveWith ({ { vst3Bundle + "/lib/escaped.txt", "out" } });
        const auto result = installer.install (escaping.getData(), escaping.getSize());
        EXPECT_EQ (result.getErrorMessage(), damaged);
        EXPECT_TRUE (outside.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
    }


    //==============================================================================
    TEST_F (InstallTest, FilesGetTheirStoredPermissionsNarrowedByTheUmaskAndNeverSpecialBits)
    {
        struct Case
        {
            const char* name;
            juce::uint32 stored;    // 0: written by a tool that stores none
            mode_t expectedUnder022, expectedUnder077;
        };

        // Special bits are dropped before the umask applies. For example, sticky 01777 becomes
        // 0777, which 022 narrows to 0755 and 077 to 0700. A stored 0 is treated as 0644.
        const Case cases[] {
            { "helper",      0755,  0755, 0700 },
            { "data",        0644,  0644, 0600 },
            { "private",     0600,  0600, 0600 },
            { "setuid",      04755, 0755, 0700 },
            { "setgid",      02755, 0755, 0700 },
            { "sticky",      01777, 0755, 0700 },
            { "read-only",   0444,  0444, 0400 },
            { "no mode",     0,     0644, 0600 },
        };

        std::vector<ArchiveEntry> entries;

        for (const auto& c : cases)
            entries.push_back ({ vst3Bundle + "/" + c.name, c.name, (std::uint16_t) c.stored });

        const auto archive = makeArchive (entries);

        // The same archive is installed under both masks into the same folder, so the second
        // install replaces the first one's bundle.
        for (const auto mask : { mode_t (022), mode_t (077) })
        {
            SCOPED_TRACE (mask);
            const ScopedUmask umask { mask };
            const BundleInstaller installer { folder, vst3Bundle };
            ASSERT_TRUE (installer.install (archive.getData(), archive.getSize()).wasOk());

            for (const auto& c : cases)
            {
                const auto installed = installer.getBundle().toFile().getChildFile (c.name);
                struct stat info;
                ASSERT_EQ (::stat (installed.getFullPathName().toRawUTF8(), &info), 0) << c.name;
                EXPECT_EQ (info.st_mode & 07777, mask == 022 ? c.expectedUnder022 : c.expectedUnder077) << c.name;
                EXPECT_EQ (installed.loadFileAsString(), c.name);
            }
        }
    }

    TEST_F (InstallTest, InstallsIntoAFolderWhoseNameIsNotUtf8)
    {
        // A lone lead byte at the end of a name: text handling would swallow the slash after it.
        const auto badName = root.getFullPathName().toStdString() + "/plug-ins \xe0";
        // FilePath carries the name as raw bytes. The checks below go through lstat and readdir,
        // so no text conversion can hide a wrong path.
        const FilePath installFolder { badName };

        const BundleInstaller installer { installFolder, vst3Bundle };
        const auto installed = installer.install (BinaryData::payload_pack, (size_t) BinaryData::payload_packSize);
        ASSERT_TRUE (installed.wasOk()) << installed.getErrorMessage();

        const auto bundlePath = badName + "/" + vst3Bundle.toStdString();
        struct stat info;
        EXPECT_EQ (::lstat ((bundlePath + "/Contents/Resources/moduleinfo.json").c_str(), &info), 0);
        // Exactly one entry exists in root, with the name's undecoded bytes, so no second folder
        // with a mangled name was made.
        EXPECT_EQ (rawNamesIn (root.getFullPathName().toStdString()), std::set<std::string> { "plug-ins \xe0" });
        EXPECT_EQ (rawNamesIn (badName), std::set<std::string> { vst3Bundle.toStdString() });

        // The same folder handed over as a juce::File, as the screen and the command line do.
        const InstallRun run { { installFolder.toFile(), installFolder.toFile(), installFolder.toFile() }, Payload::archives() };
        // Uninstalling through InstallRun must turn the juce::File back into the same bytes. Only
        // the bundle goes; the folder itself stays.
        const auto removed = run.perform ({ Formats::vst3 }, InstallRun::Mode::uninstall);
        ASSERT_EQ (removed.size(), 1u);
        EXPECT_TRUE (removed[0].result.wasOk()) << removed[0].result.getErrorMessage();
        EXPECT_EQ (::lstat (bundlePath.c_str(), &info), -1);
        EXPECT_EQ (::lstat (badName.c_str(), &info), 0);
    }

    //==============================================================================
    TEST_F (InstallTest, UninstallRemovesTheBundleAndSucceedsWhenItIsNotThere)
    {
        // A bundle reached through a link. The final snapshot check proves that removing the link
        // leaves its target untouched.
        const auto linkTarget = root.getChildFile ("target");
        makeOldVst3Bundle (linkTarget);
        const auto targetBefore = snapshot (linkTarget);

        struct Case
        {
            const char* label;
            std::function<void (const juce::File& bundle)> make;
        };

        // Each row leaves something different, or nothing, at the bundle path. Uninstall must
        // succeed for every row, and where a link is present it removes the link rather than what
        // it points to.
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
            // A neighbouring plug-in, written each round, must survive every uninstall. In the no
            // folder row it is deleted along with the folder before uninstall runs.
            writeFile (folder.getChildFile ("other.vst3"), "another plug-in");
            const BundleInstaller installer { folder, vst3Bundle };
            c.make (installer.getBundle().toFile());

            const auto result = installer.uninstall();
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

            // After the no folder row the install folder is gone, which still counts as success,
            // and there is nothing to list.
            if (folder.exists())
            {
                EXPECT_EQ (childNames (folder), "other.vst3");
            }
        }

        EXPECT_EQ (snapshot (linkTarget), targetBefore);
    }

    //==============================================================================
    std::int64_t changeTimeNs (const juce::File& file)
    {
        // Zero-initialised, so a path lstat cannot read gives 0. lstat reports a link's own change
        // time, not its target's.
        struct stat info {};
        ::lstat (file.getFullPathName().toRawUTF8(), &info);
        // Seconds and nanoseconds are merged into one count, so two changes within the same second
        // still differ.
        return (std::int64_t) info.st_ctim.tv_sec * 1000000000 + info.st_ctim.tv_nsec;
    }

    TEST_F (InstallTest, ASecondInstallWritesNothingOnlyWhileEverythingIsInPlace)
    {
        const auto so = juce::String ("Contents/x86_64-linux/") + ProductInfo::productName + ".so";

        struct Case
        {
            const char* label;
            std::function<void (const juce::File& bundle)> alter;
            bool inPlace;
        };

        const Case cases[] {
            { "untouched",            [] (const juce::File&) {},                                                  true },
            // A killed run's lock file: the run takes the lock, and finds the bundle in place.
            { "stale lock file",      [&] (const juce::File&) { writeFile (folder.getChildFile ("." + vst3Bundle + ".lock"), ""); }, true },
            { "one byte changed",     [&] (const juce::File& b)
                                      {
                                          juce::MemoryBlock data;
                                          ASSERT_TRUE (b.getChildFile (so).loadFileAsData (data));
                                          data[data.getSize() / 2] ^= 1;
                                          ASSERT_TRUE (b.getChildFile (so).replaceWithData (data.getData(), data.getSize()));
                                      },                                                                          false },
            { "extra file",           [] (const juce::File& b) { writeFile (b.getChildFile ("Contents/notes.txt"), "mine"); }, false },
            { "missing file",         [&] (const juce::File& b) { ASSERT_TRUE (b.getChildFile (so).deleteFile()); }, false },
            { "not executable",       [&] (const juce::File& b) { ASSERT_EQ (::chmod (b.getChildFile (so).getFullPathName().toRawUTF8(), 0644), 0); }, false },
            { "folder's mode"     ,  [] (const juce::File& b) { ASSERT_EQ (::chmod (b.getChildFile ("Contents").getFullPathName().toRawUTF8(), 0700), 0); }, false },
        };

        // The modes in place are judged against what an install under 022 would give, so the mask
        // is fixed for all rows.
        const ScopedUmask umask { 022 };
        const BundleInstaller installer { folder, vst3Bundle };
        const auto bundle = installer.getBundle().toFile();

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.label);
            // Each row first installs afresh, so every alteration is made to a correct bundle and
            // no row builds on the one before.
            ASSERT_TRUE (installer.install (BinaryData::payload_pack, (size_t) BinaryData::payload_packSize).wasOk());
            c.alter (bundle);
            const auto filesBefore = snapshot (bundle);
            const auto folderChanged = changeTimeNs (folder), soChanged = changeTimeNs (bundle.getChildFile (so));

            // Starting with the opposite of the expected answer shows that install sets the flag
            // in both directions rather than leaving it alone.
            bool unchanged = ! c.inPlace;
            const auto result = installer.install (BinaryData::payload_pack, (size_t) BinaryData::payload_packSize, &unchanged);
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
            EXPECT_EQ (unchanged, c.inPlace);

            // Found in place, nothing is written, not even a lock file beside the bundle; else
            // the bundle is the archive's again.
            EXPECT_EQ (childNames (folder), vst3Bundle);

            if (c.inPlace)
            {
                EXPECT_EQ (snapshot (bundle), filesBefore);
                EXPECT_EQ (changeTimeNs (bundle.getChildFile (so)), soChanged);

                // Only the untouched row compares the folder's change time. In the stale lock row
                // the lock file is no longer there after the run, so the folder itself has
                // changed.
                if (juce::String (c.label) == "untouched")
                {
                    EXPECT_EQ (changeTimeNs (folder), folderChanged);
                }
            }
            else
            {
                // After a rewrite, the bundle must match what this archive installs under umask
                // 022, modes included.
                EXPECT_TRUE (BundleVerifier (folder, vst3Bundle).holdsInstallOf (BinaryData::payload_pack, (size_t) BinaryData::payload_packSize, 022));
            }
        }

        // What an install under another umask would give the files is not what is in place.
        const ScopedUmask stricter { 077 };
        bool unchanged = true;
        ASSERT_TRUE (installer.install (BinaryData::payload_pack, (size_t) BinaryData::payload_packSize, &unchanged).wasOk());
        EXPECT_FALSE (unchanged);
        struct stat info {};
        ASSERT_EQ (::stat (bundle.getChildFile (so).getFullPathName().toRawUTF8(), &info), 0);
        // 0755 narrowed by 077 gives 0700, showing the rewrite applied the new mask.
        EXPECT_EQ (info.st_mode & 07777, 0700u);

        // A run tells whether it changed the bundle.
        const InstallRun run { { folder, folder, folder }, Payload::archives() };
        const auto again = run.perform ({ Formats::vst3 }, InstallRun::Mode::install);
        ASSERT_EQ (again.size(), 1u);
        // The 077 mask is still set, so the bundle just written under it is what this run would
        // write, and the run finds it in place.
        EXPECT_TRUE (again[0].foundInPlace);
        EXPECT_FALSE (again[0].changedBundle (InstallRun::Mode::install));
        // vst3 is asked twice in one uninstall run. The first removes the bundle, the second finds
        // nothing and changes nothing, yet each gets an outcome.
        const auto removed = run.perform ({ Formats::vst3, Formats::vst3 }, InstallRun::Mode::uninstall);
        EXPECT_TRUE (removed[0].changedBundle (InstallRun::Mode::uninstall));
        EXPECT_FALSE (removed[1].changedBundle (InstallRun::Mode::uninstall));
        // With the bundle gone, installing again must report a change.
        EXPECT_TRUE (run.perform ({ Formats::vst3 }, InstallRun::Mode::install)[0].changedBundle (InstallRun::Mode::install));
    }

    //==============================================================================
    TEST_F (InstallTest, ARunGivesOneOutcomePerAskedFormatAndAFailureStopsNoOther)
    {
        // CLAP's install folder is a file: that format fails, the two around it do not.
        const auto clapFolder = root.getChildFile ("clap-is-a-file");
        writeFile (clapFolder, "not a folder");

        // The folders are given in vst3, clap, lv2 order, while asked uses another order. Outcomes
        // follow asked, so installed[1] is CLAP's.
        const InstallRun run { { folder.getChildFile ("vst3"), clapFolder, folder.getChildFile ("lv2") }, Payload::archives() };
        const std::vector<int> asked { Formats::lv2, Formats::clap, Formats::vst3 };

        const auto installed = run.perform (asked, InstallRun::Mode::install);
        ASSERT_EQ (installed.size(), asked.size());

        for (size_t i = 0; i < asked.size(); ++i)
        {
            SCOPED_TRACE (Formats::get (asked[i]).name);
            EXPECT_EQ (installed[i].format, asked[i]);
            EXPECT_EQ (installed[i].result.failed(), asked[i] == Formats::clap) << installed[i].result.getErrorMessage();
            EXPECT_EQ (run.getBundle (asked[i]).toFile().exists(), asked[i] != Formats::clap);
        }

        EXPECT_EQ (installed[1].result.getErrorMessage(), FailureReasons::installFolderIsFile());

        // Uninstalling only what was asked leaves the other bundle in place.
        const auto removed = run.perform ({ Formats::vst3 }, InstallRun::Mode::uninstall);
        ASSERT_EQ (removed.size(), 1u);
        EXPECT_TRUE (removed[0].result.wasOk()) << removed[0].result.getErrorMessage();
        EXPECT_FALSE (run.getBundle (Formats::vst3).toFile().exists());
        EXPECT_TRUE (run.getBundle (Formats::lv2).toFile().isDirectory());
    }

    TEST_F (InstallTest, ARunInstallsFromTheArchiveItIsGiven)
    {
        // An entry ending in a slash makes the bundle folder itself. own.txt exists only in this
        // archive, so finding it proves the run used the archive it was given.
        const auto archive = makeArchive ({ { vst3Bundle + "/", "" }, { vst3Bundle + "/own.txt", "own" } });
        auto archives = Payload::archives();
        // Only the vst3 slot is replaced; the other formats keep their embedded payloads.
        archives[Formats::vst3] = { archive.getData(), archive.getSize() };
        const InstallRun run { { folder, folder, folder }, archives };

        const auto outcomes = run.perform ({ Formats::vst3 }, InstallRun::Mode::install);
        ASSERT_EQ (outcomes.size(), 1u);
        EXPECT_TRUE (outcomes[0].result.wasOk()) << outcomes[0].result.getErrorMessage();
        EXPECT_EQ (run.getBundle (Formats::vst3).toFile().getChildFile ("own.txt").loadFileAsString(), "own");
    }

    TEST_F (InstallTest, ARunCountsExactlyTheBytesAndSyncsItWasReckonedWith)
    {
        // Every file counts its bytes and its sync; each folder of the bundle its sync, the
        // implied "sub" too; then the staging and install folders. A format asked twice is
        // installed twice.
        const auto archive = makeArchive ({ { vst3Bundle + "/", "" }, { vst3Bundle + "/a.txt", "12345" },
                                            { vst3Bundle + "/sub/b.txt", "1234567" } });
        auto archives = Payload::archives();
        archives[Formats::vst3] = { archive.getData(), archive.getSize() };
        // folder exists before counting, so no install-folder creation is counted. The 12 bytes
        // are the 5 of a.txt plus the 7 of b.txt.
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const InstallRun run { { folder, folder, folder }, archives };
        const auto once = run.countWork ({ Formats::vst3 });
        ASSERT_EQ (once.bytes, 12);
        ASSERT_EQ (once.syncs, 2 + 2 + 2);
        // Asking twice doubles both counts, to 24 bytes and 12 syncs.
        const auto twice = run.countWork ({ Formats::vst3, Formats::vst3 });
        ASSERT_EQ (twice.bytes, 24);
        ASSERT_EQ (twice.syncs, 12);

        // With progress passed in, the run reports the bytes written, the syncs finished and the
        // formats still waiting. Each must end at the counted totals.
        RunProgress progress;
        const auto outcomes = run.perform ({ Formats::vst3, Formats::vst3 }, InstallRun::Mode::install, &progress);
        ASSERT_TRUE (outcomes[0].result.wasOk()) << outcomes[0].result.getErrorMessage();
        EXPECT_EQ (progress.bytesWritten.load(), 24);
        EXPECT_EQ (progress.syncsDone.load(), 12);
        EXPECT_EQ (progress.formatsWaiting.load(), 0);

        // The real payloads: the count the run is measured against is what it does.
        const std::vector<int> all { Formats::vst3, Formats::clap, Formats::lv2 };
        const InstallRun embedded { { folder.getChildFile ("v"), folder.getChildFile ("c"), folder.getChildFile ("l") },
                                    Payload::archives() };
        // Its install folders are made too, each synced into its parent.
        const auto work = embedded.countWork (all);
        // The combined count equals the sum of the per-format counts, so no counted work is shared
        // between formats, install folders included.
        EXPECT_EQ (work.syncs, embedded.countWork ({ Formats::vst3 }).syncs + embedded.countWork ({ Formats::clap }).syncs
                                   + embedded.countWork ({ Formats::lv2 }).syncs);
        RunProgress allProgress;
        embedded.perform (all, InstallRun::Mode::install, &allProgress);
        EXPECT_GT (allProgress.bytesWritten.load(), 0);
        EXPECT_EQ (allProgress.bytesPlanned.load(), work.bytes);
        EXPECT_EQ (allProgress.syncsPlanned.load(), work.syncs);
        EXPECT_EQ (allProgress.bytesWritten.load(), work.bytes);
        EXPECT_EQ (allProgress.syncsDone.load(), work.syncs);
        // v, c and l exist now, so a fresh count drops their three folder-creation syncs.
        EXPECT_EQ (embedded.countWork (all).syncs, work.syncs - 3) << "the install folders are there now";
    }

    TEST (RunProgress, EveryFileWrittenWithNothingYetSyncedIsFarFromDone)
    {
        // The share of a run of 10 MiB in 40 files and 20 folders, whose syncs weigh one MiB each.
        struct Case { std::int64_t bytes, syncs; int percent; };
        // 10 MiB of bytes plus 60 syncs of 1 MiB each make 70 MiB. Bytes alone give 10/70, about
        // 14.3, so 14. With 40 syncs, 50/70 gives 71. With 59 syncs, 69/70 gives 98, so the share
        // is rounded down. A full 70/70 is held at 99, and counts beyond the plan stay at 99 as
        // well.
        const Case cases[] {
            { 0, 0, 0 },
            { 10 << 20, 0, 14 },          // the bytes alone, the old measure's 100 %
            { 10 << 20, 40, 71 },         // every file on disk, none of the folders
            { 10 << 20, 59, 98 },         // one sync left
            { 10 << 20, 60, 99 },         // all counted: 100 only once the run has ended
            { 20 << 20, 90, 99 },         // never beyond the total
        };

        for (const auto& c : cases)
        {
            RunProgress progress;
            progress.bytesPlanned = 10 << 20;
            progress.syncsPlanned = 60;
            progress.bytesWritten = c.bytes;
            progress.syncsDone = c.syncs;
            EXPECT_EQ (progress.percentDone(), c.percent) << c.bytes << " bytes, " << c.syncs << " syncs";
        }

        EXPECT_EQ (RunProgress().percentDone(), 0) << "a run not yet planned, or with nothing to do";
    }

    TEST (Formats, FindsEachFormatByNameInAnyCase)
    {
        // The lookup ignores case. An unknown or empty name gives nullptr rather than a default
        // format.
        for (const auto& [name, expected] : std::vector<std::pair<const char*, const Format*>> {
                 { "vst3", &Formats::get (Formats::vst3) }, { "CLAP", &Formats::get (Formats::clap) },
                 { "Lv2",  &Formats::get (Formats::lv2) },  { "aax", nullptr }, { "", nullptr } })
            EXPECT_EQ (Formats::find (name), expected) << name;

        // LV2's default folder is .lv2 directly under the given home path.
        EXPECT_EQ (Formats::get (Formats::lv2).getDefaultFolder (FilePath ("/home/u")).getBytes(), "/home/u/.lv2");
    }
}
