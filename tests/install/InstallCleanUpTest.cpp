/*
 * Checks that the bundle installer recovers from runs interrupted at different points. Most tests
 * plant the leftovers of a given interruption at StagingArea paths. They then check that
 * cleanUpInterruptedRun, install or uninstall clears them and leaves either the old bundle or no
 * bundle in place. A probe drives a real install through a callback fired once the new bundle is
 * staged, so the test can copy the install folder at that instant and clean up the copy. Other
 * tests call StagingArea::replaceBundle directly, or make folders read-only or immutable, some
 * running as root or as an ordinary user.
 */
#include "InstallTestSupport.h"

#include "BinaryData.h"
#include "install/BundleInstaller.h"
#include "install/StagingArea.h"
#include "payload/Payload.h"

/** Stops an install at its most exposed moment: everything unpacked, nothing replaced yet. */
struct BundleInstallerProbe
{
    // Indexes Payload::archives() by format.index, so the archives must be in format-index order;
    // onStaged receives the staging folder path while the old bundle is still in place.
    static juce::Result install (const BundleInstaller& installer, const Format& format,
                                 const std::function<void (const FilePath&)>& onStaged)
    {
        const auto archive = Payload::archives()[(size_t) format.index];
        return installer.install (archive.data, archive.size, onStaged);
    }
};

namespace
{
    using namespace install_test;

    //==============================================================================
    TEST_F (InstallTest, CleansUpWhatAnInterruptedRunLeft)
    {
        using Place = FilePath (StagingArea::*)() const;

        // One interrupted state: the bundles a killed run left, each at a StagingArea place with a
        // marker text, and the marker that must be in place after clean-up.
        struct Case
        {
            const char* label;
            std::vector<std::pair<Place, juce::String>> bundles;   // where a run left a bundle, and its marker
            juce::String expectedInPlace;                          // marker in place afterwards; "" for no bundle
        };

        // Pointers to StagingArea's path getters, so a case can name a place and the loop resolves
        // it with (staging.*place)() for the current folder.
        const Place inPlace = &StagingArea::getBundle, newOne = &StagingArea::getNewBundle,
                    setAside = &StagingArea::getSetAsideBundle, removed = &StagingArea::getRemovedBundle;

        // E.g. "killed between the renames" leaves the old bundle set aside and a complete new
        // one; clean-up must put the set-aside one back, not promote the new one. For "killed
        // during an uninstall" no bundle may remain, so reading the missing marker gives "".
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
            // Resets the folder so one case's leftovers cannot satisfy or spoil the next case.
            folder.deleteRecursively();
            const StagingArea staging { folder, vst3Bundle };
            ASSERT_TRUE (staging.getFolder().toFile().createDirectory().wasOk());

            for (const auto& [place, marker] : c.bundles)
                writeFile ((staging.*place)().toFile().getChildFile ("Contents/marker"), marker);

            // A fresh installer on the same folder and bundle name, as the next run would build
            // it.
            BundleInstaller { folder, vst3Bundle }.cleanUpInterruptedRun();

            // The whole staging folder must go, not only the bundles inside it.
            EXPECT_FALSE (staging.getFolder().toFile().exists());
            EXPECT_EQ (staging.getBundle().toFile().getChildFile ("Contents/marker").loadFileAsString(), c.expectedInPlace);
        }
    }

    // A partial new bundle from a killed install, then a partial removed bundle from a killed
    // uninstall, must be cleared by the next run before it does its work.
    TEST_F (InstallTest, InstallAndUninstallCleanUpFirst)
    {
        const StagingArea staging { folder, vst3Bundle };
        const BundleInstaller installer { folder, vst3Bundle };

        writeFile (staging.getNewBundle().toFile().getChildFile ("Contents/partial"), "partial");
        ASSERT_TRUE (installer.install (BinaryData::payload_pack, (size_t) BinaryData::payload_packSize).wasOk());
        // Only the bundle name listed means the staging folder was removed too.
        EXPECT_EQ (childNames (folder), vst3Bundle);

        writeFile (staging.getRemovedBundle().toFile().getChildFile ("Contents/partial"), "partial");
        ASSERT_TRUE (installer.uninstall().wasOk());
        EXPECT_TRUE (childNames (folder).isEmpty());
    }

    // For each format, while install is paused in its staged callback, hosts must see only the old
    // bundle; a copy of the target folder taken then stands for a run killed at that moment, and
    // cleaning up the copy must restore the pre-install snapshot exactly.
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
            // The CLAP bundle is written as a single file, so it is the marker itself; the others
            // get a manifest.ttl inside a folder.
            writeFile (format.index == Formats::clap ? oldBundle : oldBundle.getChildFile ("manifest.ttl"), "old");

            const auto before = snapshot (target);
            const BundleInstaller installer { target, name };
            auto stagedSeen = false;

            const auto result = BundleInstallerProbe::install (installer, format, [&] (const FilePath& stagingFolder)
            {
                // Recorded here and asserted after install returns, to prove the callback ran with
                // the staging folder present.
                stagedSeen = stagingFolder.toFile().isDirectory();
                EXPECT_EQ (bundlesAHostFinds (target, format.extension), name);
                EXPECT_TRUE (target.copyDirectoryTo (killed));
            });

            ASSERT_TRUE (result.wasOk());
            EXPECT_TRUE (stagedSeen);

            // Only the copy is cleaned; the real install went on and had to succeed.
            BundleInstaller { killed, name }.cleanUpInterruptedRun();
            EXPECT_EQ (snapshot (killed), before);
        }
    }

    // With Exchange::never, replaceBundle moves the old bundle to the set-aside place and then the
    // new one into place, leaving the old one set aside until cleanUp, which must return an empty
    // optional and leave only the bundle.
    TEST_F (InstallTest, WithoutAnAtomicExchangeTheOldBundleIsSetAsideAndReplaced)
    {
        const StagingArea staging { folder, vst3Bundle };
        ASSERT_TRUE (folder.createDirectory().wasOk());
        // StagingArea::create runs after the install folder exists.
        ASSERT_TRUE (staging.create().wasOk());
        writeFile (staging.getBundle().toFile().getChildFile ("marker"), "old");
        writeFile (staging.getNewBundle().toFile().getChildFile ("marker"), "new");

        ASSERT_TRUE (staging.replaceBundle (StagingArea::Exchange::never).wasOk());
        EXPECT_EQ (staging.getBundle().toFile().getChildFile ("marker").loadFileAsString(), "new");
        EXPECT_EQ (staging.getSetAsideBundle().toFile().getChildFile ("marker").loadFileAsString(), "old");

        EXPECT_FALSE (staging.cleanUp().has_value());
        EXPECT_EQ (childNames (folder), vst3Bundle);
    }

    TEST_F (InstallTest, WhenTheNewBundleCannotTakeItsPlaceTheOldOneIsPutBackAtOnce)
    {
        // Both ways of swapping must recover the same way when the move into place fails.
        for (const auto exchange : { StagingArea::Exchange::never, StagingArea::Exchange::whereSupported })
        {
            SCOPED_TRACE (exchange == StagingArea::Exchange::never ? "two renames" : "exchange");
            folder.deleteRecursively();
            const StagingArea staging { folder, vst3Bundle };
            ASSERT_TRUE (folder.createDirectory().wasOk());
            ASSERT_TRUE (staging.create().wasOk());
            writeFile (staging.getBundle().toFile().getChildFile ("marker"), "old");

            // No new bundle to move: the rename into place fails after the old one went aside.
            EXPECT_EQ (staging.replaceBundle (exchange).getErrorMessage(), "the file system reported an error (No such file or directory)");

            // Put back by replaceBundle itself, not left for a later clean-up.
            EXPECT_EQ (staging.getBundle().toFile().getChildFile ("marker").loadFileAsString(), "old");
            // No set-aside bundle remains once the old one is back.
            EXPECT_FALSE (staging.getSetAsideBundle().toFile().exists());
        }
    }

    // Needs root; uninstall moves the bundle out of the hosts' sight, then cannot delete
    // everything and names what is left. The next install refuses, naming the folder that blocks
    // it. Once that folder is writable again, clean-up empties the install folder.
    TEST_F (InstallTest, AnUninstallThatCannotDeleteEveryFileSaysSoAndTriesAgainNextTime)
    {
        // A folder its owner made read-only is made writable and emptied; only the immutable
        // attribute, which needs root, keeps a file from its owner.
        if (! isRoot())
            GTEST_SKIP() << "needs root to make a folder immutable";

        makeOldVst3Bundle (folder);
        const BundleInstaller installer { folder, vst3Bundle };
        const StagingArea staging { folder, vst3Bundle };
        // Applied to the installed bundle; the paths below use the removed place because uninstall
        // moves the bundle there before deleting.
        ASSERT_TRUE (makeUnwritable (installer.getBundle().toFile().getChildFile ("Contents/Resources")));

        const auto left = staging.getRemovedBundle().getChild ("Contents/Resources/moduleinfo.json").toDisplayString();
        EXPECT_EQ (installer.uninstall().getErrorMessage(),
                   "the bundle was removed, but some of its files could not be deleted (" + left + ")");

        // Out of the hosts' sight all the same.
        EXPECT_FALSE (installer.getBundle().toFile().exists());

        // What stays in the way of the next run is named too: the folder that refuses.
        EXPECT_EQ (installer.install (BinaryData::payload_pack, (size_t) BinaryData::payload_packSize).getErrorMessage(),
                   "files left by an earlier run cannot be removed: the folder "
                     + staging.getRemovedBundle().getChild ("Contents/Resources").toDisplayString() + " allows no changes (no permission)");

        // Restores the folder so the following clean-up can delete what is left.
        makeWritableAgain (staging.getRemovedBundle().toFile().getChildFile ("Contents/Resources"));

        installer.cleanUpInterruptedRun();
        EXPECT_TRUE (childNames (folder).isEmpty());
    }

    TEST_F (InstallTest, LeftoversWithFoldersTheirOwnerMadeReadOnlyDoNotBlockLaterRuns)
    {
        // An uninstall was interrupted inside a bundle whose folders deny writing, or even
        // looking inside; the bundle in place has such a folder too.
        const StagingArea staging { folder, vst3Bundle };
        const auto removed = staging.getRemovedBundle().toFile();
        writeFile (removed.getChildFile ("Contents/Resources/moduleinfo.json"), "old");
        writeFile (removed.getChildFile ("Contents/x86_64-linux/QM-505.so"), "old");
        makeOldVst3Bundle (folder);

        // 0555 forbids writing into a folder, 0000 also forbids listing it; every change must
        // succeed or the test stops.
        for (const auto& [path, mode] : { std::pair { removed.getChildFile ("Contents/Resources"), 0555 },
                                          std::pair { removed.getChildFile ("Contents/x86_64-linux"), 0000 },
                                          std::pair { removed.getChildFile ("Contents"), 0555 },
                                          std::pair { folder.getChildFile (vst3Bundle + "/Contents/Resources"), 0555 } })
            ASSERT_EQ (::chmod (path.getFullPathName().toRawUTF8(), (mode_t) mode), 0);

        // Runs without root, where permission bits apply; the outcome is compared as text, "ok"
        // meaning success.
        const auto outcome = asOrdinaryUser (root, [&]
        {
            const BundleInstaller installer { folder, vst3Bundle };

            // Stops at the first failure, so the reported error is the install's and not the
            // uninstall's.
            if (auto installed = installer.install (BinaryData::payload_pack, (size_t) BinaryData::payload_packSize); installed.failed())
                return installed;

            return installer.uninstall();
        });

        EXPECT_EQ (outcome, "ok");
        // An empty listing means the staging folder was removed along with the bundle.
        EXPECT_EQ (childNames (folder), "");
    }
}
