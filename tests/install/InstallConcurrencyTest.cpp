/*
 * Checks that installer runs in different processes, or a clean-up started during a run, do not
 * spoil each other's work. A run that finds the BundleLock at the staging area's lock file held
 * waits BundleInstaller::waitForOtherCopyMs. It then fails with the busy message and changes
 * nothing. Child processes install and uninstall over a 3000-file archive at the same time, and
 * whatever bundle remains must hold every file whole. Anything at the lock path other than a
 * readable regular file must be reported, never waited on.
 */
#include "InstallTestSupport.h"

#include "BinaryData.h"
#include "install/BundleInstaller.h"
#include "install/BundleLock.h"
#include "install/StagingArea.h"

#include <optional>
#include <tuple>

namespace
{
    using namespace install_test;

    // The text a run that gave up waiting produces through describe().
    const std::string busy { "another copy of the installer is installing VST3" };

    // As many files as a big product's bundle has: enough that two runs overlap for long.
    constexpr int manyFiles = 3000;

    // Groups files by hundreds: index 1234 goes to "Contents/Resources/12/1234.txt", and its
    // content is "1234", which whatIsWrongWith checks.
    juce::String pathOfFile (int index)
    {
        return "Contents/Resources/" + juce::String (index / 100) + "/" + juce::String (index) + ".txt";
    }

    juce::MemoryBlock makeManyFileArchive()
    {
        std::vector<ArchiveEntry> entries;

        for (int i = 0; i < manyFiles; ++i)
            entries.push_back ({ vst3Bundle + "/" + pathOfFile (i), juce::String (i) });

        return makeArchive (entries, 0);
    }

    /** "" when the bundle holds exactly the archive's files, each whole; else what is wrong. */
    juce::String whatIsWrongWith (const juce::File& bundle)
    {
        // Counts regular files recursively without following links, so missing or extra files fail
        // before contents are read.
        const auto files = bundle.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);

        if (files.size() != manyFiles)
            return juce::String (files.size()) + " of " + juce::String (manyFiles) + " files";

        // A file whose text is not its own index was cut short or came from a mix of runs.
        for (int i = 0; i < manyFiles; ++i)
            if (bundle.getChildFile (pathOfFile (i)).loadFileAsString() != juce::String (i))
                return pathOfFile (i) + " is not whole";

        return {};
    }

    //==============================================================================
    TEST_F (InstallTest, ARunThatFindsTheBundleBusyWaitsAWhileThenSaysAnotherCopyIsAtWork)
    {
        // Another copy's run, in the middle of unpacking over an installed bundle.
        makeOldVst3Bundle (folder);
        const StagingArea staging { folder, vst3Bundle };
        writeFile (staging.getNewBundle().toFile().getChildFile ("Contents/partial"), "partial");

        // Held in an optional so reset() can release the lock mid-test, as the other copy ending
        // would.
        std::optional<BundleLock> otherCopy;
        otherCopy.emplace (staging.getLockFile());
        // Must be taken at once; the test holds it while both runs below try.
        ASSERT_EQ (otherCopy->acquire (0), BundleLock::Outcome::acquired);
        // Each busy run, and the clean-up, must leave this state, partial new bundle included,
        // unchanged.
        const auto before = snapshot (folder);

        const BundleInstaller installer { folder, vst3Bundle };
        const std::pair<const char*, std::function<juce::Result()>> runs[] {
            { "install",   [&] { return installer.install (BinaryData::payload_pack, (size_t) BinaryData::payload_packSize); } },
            { "uninstall", [&] { return installer.uninstall(); } },
        };

        for (const auto& [label, run] : runs)
        {
            SCOPED_TRACE (label);
            const auto started = juce::Time::getMillisecondCounter();
            EXPECT_EQ (describe (run()), busy);

            // The unsigned millisecond difference survives counter wrap; the run must wait at
            // least the full time but give up within two seconds more.
            const auto waited = (int) (juce::Time::getMillisecondCounter() - started);
            EXPECT_GE (waited, BundleInstaller::waitForOtherCopyMs);
            EXPECT_LT (waited, BundleInstaller::waitForOtherCopyMs + 2000);
            EXPECT_EQ (snapshot (folder), before);
        }

        // A new window's clean-up leaves the live run's work alone.
        installer.cleanUpInterruptedRun();
        // The lock is still held, so the partial new bundle counts as live work, not a leftover.
        EXPECT_EQ (snapshot (folder), before);

        // Once the other copy has ended, whatever it left is a leftover like any other.
        otherCopy.reset();
        // With the lock free, the partial new bundle is a leftover that this install clears first.
        const auto installed = installer.install (BinaryData::payload_pack, (size_t) BinaryData::payload_packSize);
        EXPECT_TRUE (installed.wasOk()) << installed.getErrorMessage();
        EXPECT_EQ (childNames (folder), vst3Bundle);
    }

    // Each case installs once, then starts two copies together; each may succeed or report busy.
    // Any bundle left must be complete, and no bundle is only allowed when the second copy's
    // uninstall succeeded, so in "both install" a missing bundle fails.
    TEST_F (InstallTest, TwoCopiesRunningAtOnceNeverLeaveAPartialBundleNorClaimASuccessTheyDidNotHave)
    {
        const auto archive = makeManyFileArchive();
        const auto install = [&] { return describe (BundleInstaller { folder, vst3Bundle }.install (archive.getData(), archive.getSize())); };
        const auto uninstall = [&] { return describe (BundleInstaller { folder, vst3Bundle }.uninstall()); };
        const auto bundle = folder.getChildFile (vst3Bundle);

        for (const auto& [label, secondCopy] : { std::pair<const char*, std::function<std::string()>> { "both install", install },
                                                 std::pair<const char*, std::function<std::string()>> { "one uninstalls", uninstall } })
        {
            SCOPED_TRACE (label);
            ASSERT_TRUE (install() == "ok");     // runs over an installed bundle, the common case

            // Both start before either is waited on, so their runs overlap.
            ChildProcess first { install }, second { secondCopy };
            const auto firstResult = first.waitForResult(), secondResult = second.waitForResult();

            for (const auto& result : { firstResult, secondResult })
                EXPECT_TRUE (result == "ok" || result == busy) << result;

            // Whoever ran last decides; what is there is whole or not there at all.
            if (bundle.exists())
                EXPECT_EQ (whatIsWrongWith (bundle), "");
            else
                EXPECT_TRUE (secondResult == "ok");

            // Either way the staging folder must be gone.
            EXPECT_EQ (childNames (folder), bundle.exists() ? vst3Bundle : juce::String());
        }
    }

    TEST_F (InstallTest, ANewWindowStartingDuringAnInstallLeavesItsWorkAlone)
    {
        const auto archive = makeManyFileArchive();
        ChildProcess installing { [&] { return describe (BundleInstaller { folder, vst3Bundle }.install (archive.getData(), archive.getSize())); } };

        // Every start tidies up what interrupted runs left.
        auto starts = 0;

        // Keeps starting clean-ups until the installing child ends; starts > 1 proves they
        // overlapped the install.
        for (; ! installing.hasEnded(); ++starts)
            BundleInstaller { folder, vst3Bundle }.cleanUpInterruptedRun();

        EXPECT_EQ (installing.waitForResult(), "ok");
        EXPECT_EQ (whatIsWrongWith (folder.getChildFile (vst3Bundle)), "");
        EXPECT_EQ (childNames (folder), vst3Bundle);
        EXPECT_GT (starts, 1);
    }

    // Each case plants something at the lock path, then as an ordinary user runs clean-up, install
    // and uninstall. Both runs must fail naming the lock file and why, and the bundle, staging
    // folder and link target stay unchanged.
    TEST_F (InstallTest, AnythingButAReadableRegularFileAtTheLockNameIsNamedAndNeverWaitedOn)
    {
        // Planted by whoever may write to a shared install folder; each once stalled or
        // misled every run, the window's start included.
        const auto target = root.getChildFile ("target.txt");
        writeFile (target, "not to be touched");
        const auto notRegular = "is not a regular file; remove it";

        const std::vector<std::tuple<const char*, std::function<bool (const juce::File&)>, const char*>> cases {
            { "FIFO",              [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0666) == 0; }, notRegular },
            { "link to a file",    [&] (const juce::File& f) { return target.createSymbolicLink (f, false); }, notRegular },
            { "link to /dev/null", [] (const juce::File& f) { return juce::File ("/dev/null").createSymbolicLink (f, false); }, notRegular },
            { "dangling link",     [&] (const juce::File& f) { return root.getChildFile ("nowhere").createSymbolicLink (f, false); }, notRegular },
            { "folder",            [] (const juce::File& f) { return f.createDirectory().wasOk(); }, notRegular },
            { "unreadable file",   [] (const juce::File& f) { return f.create().wasOk() && ::chmod (f.getFullPathName().toRawUTF8(), 0) == 0; },
                                   "cannot be opened (no permission); remove it" },
        };

        for (const auto& [label, plant, why] : cases)
        {
            SCOPED_TRACE (label);
            // A separate install folder per case, so a FIFO or unreadable file from one case does
            // not meet the next.
            const auto plugins = root.getChildFile ("plugins " + juce::String (label));
            const StagingArea staging { plugins, vst3Bundle };
            makeOldVst3Bundle (plugins);
            // A killed run's leftover that clean-up must not remove while the lock file is
            // unusable.
            writeFile (staging.getNewBundle().toFile().getChildFile ("partial"), "left by a killed run");
            ASSERT_TRUE (plant (staging.getLockFile().toFile()));

            // Not the whole folder: reading the FIFO to compare it would wait for good.
            const auto view = [&] { return std::make_tuple (snapshot (staging.getBundle().toFile()),
                                                                                snapshot (staging.getFolder().toFile()),
                                                                                target.loadFileAsString()); };
            const auto before = view();

            const auto outcome = asOrdinaryUser (root, [&]
            {
                ::alarm (20);   // a run that waits on the lock ends here, and fails the test
                const BundleInstaller installer { plugins, vst3Bundle };
                installer.cleanUpInterruptedRun();
                const auto installed = describe (installer.install (BinaryData::payload_pack, (size_t) BinaryData::payload_packSize));
                const auto removed = describe (installer.uninstall());
                ::alarm (0);
                // Both descriptions are carried back as one failed Result's message, joined by " |
                // ".
                return juce::Result::fail (installed + " | " + removed);
            });

            // E.g. for the folder case: "the lock file <path> is not a regular file; remove it".
            const auto expected = "the lock file " + staging.getLockFile().toDisplayString().toStdString() + " " + why;
            EXPECT_EQ (outcome, expected + " | " + expected);
            // An unchanged target shows the link to a file was not written through.
            EXPECT_TRUE (view() == before);
        }
    }
}
