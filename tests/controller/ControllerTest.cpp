/*
 * Tests InstallerController against a temporary home folder and settings file. They cover how
 * install folders are resolved from the settings file, how refreshing reads a bundle's state, how
 * reports reach the owner through a posted loop, and how install and uninstall runs behave on a
 * worker thread. Each test builds its own controller through the fixture. A run goes through
 * startRun, then waitForRun, then collectRun, and only after that are its outcomes and final
 * progress read. PostedQueue plays the window's message loop, so reports posted by the worker are
 * applied only while the test runs the queue.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "controller/InstallerController.h"
#include "install/BundleLock.h"
#include "install/StagingArea.h"
#include "TemporaryFolder.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <cerrno>
#include <optional>
#include <system_error>
#include <thread>

namespace
{
    using Mode = InstallRun::Mode;

    class ControllerTest : public ::testing::Test
    {
    protected:
        // Members are built in declaration order, so temp must stay above home and settingsFile,
        // which are both derived from its folder.
        const TemporaryFolder temp { "qm_controller_test" };
        const juce::File home = temp.folder.getChildFile ("home");
        const juce::File settingsFile = home.getChildFile ("Music/Quenmoor/PluginManagerSettings.txt");

        std::unique_ptr<InstallerController> makeController() const
        {
            // The third field of the environment is left empty in every test.
            return std::make_unique<InstallerController> (InstallerController::Environment { home, settingsFile, {} });
        }

        void writeSettings (const juce::String& attributes) const
        {
            // An ASSERT inside this helper returns only from the helper, not from the test, so a
            // failed write is reported but the calling test carries on.
            ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory().wasOk());
            // Wraps the given attributes in a one-element file, so writeSettings
            // ("LV2_Path=\"/x\"") writes <Plugin_Manager_Settings LV2_Path="/x"/>.
            ASSERT_TRUE (settingsFile.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Plugin_Manager_Settings "
                                                       + attributes + "/>\n"));
        }

        /** Runs to the end, collecting the percentages seen on the way. */
        static std::vector<int> runToEnd (InstallerController& controller, std::vector<int> formats, Mode mode)
        {
            std::vector<int> seen;
            EXPECT_TRUE (controller.startRun (std::move (formats), mode));
            // Each call of the callback records the percentage at that moment. The value is read
            // once more after collectRun, so the vector always ends with the run's final figure.
            controller.waitForRun ([&] { seen.push_back (controller.getPercentDone()); }, 1);
            EXPECT_TRUE (controller.collectRun());
            seen.push_back (controller.getPercentDone());
            return seen;
        }

        /** The warnings of a fresh look at the format that come from its binaries. */
        static size_t countBinaryWarnings (InstallerController& controller, int format)
        {
            // Refreshing reads the format's state again, so these warnings reflect the bundle as
            // it is now. The visibility group is left out of the count.
            const auto& warnings = controller.refresh (format).warnings;
            return (size_t) std::count_if (warnings.begin(), warnings.end(), [] (const auto& warning)
                                           { return warning.group != FormatReport::Warning::Group::visibility; });
        }
    };

    //==============================================================================
    TEST_F (ControllerTest, FoldersAreTheDefaultsReplacedByTheSettingsFilesAbsolutePaths)
    {
        // Shows the three cases: the absolute VST3 path is used, the relative CLAP path is ignored
        // and listed, and the empty LV2 value counts as no setting, keeping the default without
        // being listed.
        writeSettings ("VST3_Path=\"/opt/vst3\" CLAP_Path=\"relative/clap\" LV2_Path=\"\"");
        const auto controller = makeController();
        const auto& resolution = controller->getFolderResolution();

        EXPECT_EQ (controller->getInstallFolders(), (InstallerController::Folders { juce::File ("/opt/vst3"),
                                                                                    home.getChildFile (".clap"),
                                                                                    home.getChildFile (".lv2") }));
        EXPECT_FALSE (resolution.unreadable);
        ASSERT_EQ (resolution.ignored.size(), 1u) << "an empty value is no setting, a relative one is ignored";
        EXPECT_EQ (resolution.ignored[0].format, Formats::clap);
        EXPECT_EQ (resolution.ignored[0].path, "relative/clap");

        // Each bundle path follows its folder, built once.
        EXPECT_EQ (controller->getState (Formats::vst3).bundle, juce::File ("/opt/vst3/QM-505.vst3"));
        EXPECT_EQ (controller->getState (Formats::clap).bundle, home.getChildFile (".clap/QM-505.clap"));
        EXPECT_EQ (controller->getState (Formats::lv2).bundle, home.getChildFile (".lv2/QM-505.lv2"));
    }

    TEST_F (ControllerTest, AnUnreadableSettingsFileLeavesTheDefaultsAndSaysSo)
    {
        ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory().wasOk());
        // Text that no XML reader can take.
        ASSERT_TRUE (settingsFile.replaceWithText ("not xml <"));
        const auto controller = makeController();

        EXPECT_TRUE (controller->getFolderResolution().unreadable);
        EXPECT_EQ (controller->getInstallFolders(), SettingsFile::defaultFoldersIn (home));
    }

    TEST_F (ControllerTest, OnlyTheWindowsStartWritesTheSettingsFileAndItsFolders)
    {
        ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory().wasOk());
        const auto controller = makeController();
        // Building a controller only resolves folders, so the settings file is still absent here.
        EXPECT_FALSE (settingsFile.exists()) << "resolving only reads";

        controller->prepareForWindow();
        EXPECT_TRUE (settingsFile.existsAsFile());

        // A second controller reads a settings file naming an LV2 folder with a space in its name.
        // Preparing for the window creates that folder, and the bundle path follows it.
        writeSettings ("LV2_Path=\"" + temp.folder.getChildFile ("lv2 here").getFullPathName() + "\"");
        const auto again = makeController();
        again->prepareForWindow();
        EXPECT_TRUE (temp.folder.getChildFile ("lv2 here").isDirectory());
        EXPECT_EQ (again->getState (Formats::lv2).bundle, temp.folder.getChildFile ("lv2 here/QM-505.lv2"));
    }

    TEST_F (ControllerTest, AFolderPickedLaterMovesTheBundleAndOnlyAbsolutePathsCount)
    {
        const auto controller = makeController();
        const auto elsewhere = temp.folder.getChildFile ("elsewhere");

        // A relative path and the out-of-range index Formats::count are both rejected, so the
        // folders stay at their defaults.
        controller->setInstallFolder (Formats::clap, "relative");
        controller->setInstallFolder (Formats::count, elsewhere.getFullPathName());
        EXPECT_EQ (controller->getInstallFolders(), SettingsFile::defaultFoldersIn (home));

        controller->setInstallFolder (Formats::clap, elsewhere.getFullPathName());
        EXPECT_EQ (controller->getState (Formats::clap).bundle, elsewhere.getChildFile ("QM-505.clap"));
    }

    TEST_F (ControllerTest, ARefreshSeesABundleAppearChangeAndVanish)
    {
        const auto controller = makeController();
        const auto bundle = controller->getState (Formats::vst3).bundle.toFile();
        // Nothing has been written yet, so a fresh look finds no bundle.
        EXPECT_FALSE (controller->refresh (Formats::vst3).exists);

        const auto moduleInfo = bundle.getChildFile ("Contents/Resources/moduleinfo.json");
        ASSERT_TRUE (moduleInfo.getParentDirectory().createDirectory().wasOk());
        // For VST3 the status is read from the moduleinfo.json inside the bundle; version 0.9.0 is
        // reported as needing an update.
        ASSERT_TRUE (moduleInfo.replaceWithText ("{ \"Version\": \"0.9.0\" }"));

        const auto& state = controller->refresh (Formats::vst3);
        EXPECT_TRUE (state.exists);
        EXPECT_EQ (state.status.getText(), "v0.9.0 NEEDS UPDATE");

        // Only VST3 names its version; other formats are installed or not.
        ASSERT_TRUE (controller->getState (Formats::clap).bundle.toFile().create().wasOk());
        EXPECT_EQ (controller->refresh (Formats::clap).status.getText(), "INSTALLED");

        ASSERT_TRUE (bundle.deleteRecursively());
        EXPECT_FALSE (controller->refresh (Formats::vst3).exists);
        // getState returns what the last refresh stored, with no new look.
        EXPECT_EQ (controller->getState (Formats::vst3).status.getText(), "NOT INSTALLED");
    }

    /** The owner's loop, as the window's would be: what the worker posts waits here until run. */
    class PostedQueue final
    {
    public:
        void post (std::function<void()> function)
        {
            // The lock lets the worker thread post while runUntil is swapping the list out.
            const std::lock_guard<std::mutex> guard { lock };
            functions.push_back (std::move (function));
        }

        /** Runs what was posted, until `done` or a time limit. */
        bool runUntil (const std::function<bool()>& done)
        {
            // A fixed 20-second limit, so a report that never settles fails the test instead of
            // hanging it.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

            while (! done() && std::chrono::steady_clock::now() < deadline)
            {
                std::vector<std::function<void()>> now;

                {
                    const std::lock_guard<std::mutex> guard { lock };
                    // The list is swapped out under the lock and run outside it. Anything posted
                    // meanwhile, including by the functions themselves, waits for the next pass,
                    // and the poster never blocks on a running function.
                    now.swap (functions);
                }

                for (auto& function : now)
                    function();

                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }

            // Checked once more, so a condition met on the last pass before the deadline still
            // counts.
            return done();
        }

    private:
        std::mutex lock;
        std::vector<std::function<void()>> functions;
    };

    TEST_F (ControllerTest, DeliveredReportsArriveThroughTheOwnersLoopAndNeverShowAFolderNoLongerInUse)
    {
        const auto elsewhere = temp.folder.getChildFile ("elsewhere");
        ASSERT_TRUE (elsewhere.getChildFile ("QM-505.clap").create().wasOk());

        PostedQueue queue;
        std::vector<int> arrived;
        const auto controller = makeController();
        // Every report goes through the queue. The second callback records which format each
        // applied report was for.
        controller->deliverReports ([&queue] (std::function<void()> f) { queue.post (std::move (f)); },
                                    [&] (int format) { arrived.push_back (format); });

        // Picked before the first reports are taken: theirs are of the old folder.
        controller->setInstallFolder (Formats::clap, elsewhere.getFullPathName());
        // Gives the worker time to produce reports; none may be applied, because the queue has not
        // been run.
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        EXPECT_FALSE (controller->getState (Formats::clap).isRead) << "nothing arrives but through the loop";
        EXPECT_TRUE (arrived.empty());

        // Only from here on are posted reports applied, one pass at a time.
        ASSERT_TRUE (queue.runUntil ([&] { return controller->areReportsSettled(); }));

        const auto& clap = controller->getState (Formats::clap);
        EXPECT_TRUE (clap.isRead && clap.binariesChecked);
        EXPECT_TRUE (clap.exists);
        // The state ends on the folder that was picked, and finds the file there, even though the
        // first reports were taken of the default folder.
        EXPECT_EQ (clap.bundle, elsewhere.getChildFile ("QM-505.clap"));

        // Each format twice: its state first, then its binaries.
        for (int format = 0; format < Formats::count; ++format)
            EXPECT_GE (std::count (arrived.begin(), arrived.end(), format), 2) << format;
    }

    TEST_F (ControllerTest, TheBinaryCheckIsReadAgainWhenABinaryChanges)
    {
        const auto controller = makeController();
        // A run of one format, so outcome 0 is CLAP's.
        runToEnd (*controller, { Formats::clap }, Mode::install);
        ASSERT_TRUE (controller->getOutcomes()[0].result.wasOk());
        EXPECT_EQ (countBinaryWarnings (*controller, Formats::clap), 0u) << "the product's own binary loads here";

        // Replaced by something that is no binary at all: noticed at the next look.
        ASSERT_TRUE (controller->getState (Formats::clap).bundle.toFile().replaceWithText ("not an ELF file"));
        EXPECT_GT (countBinaryWarnings (*controller, Formats::clap), 0u);

        ASSERT_TRUE (controller->getState (Formats::clap).bundle.toFile().deleteFile());
        // Reinstalling puts a loadable binary back, and the next look reads the check again and
        // clears the warnings.
        runToEnd (*controller, { Formats::clap }, Mode::install);
        EXPECT_EQ (countBinaryWarnings (*controller, Formats::clap), 0u);
    }

    //==============================================================================
    TEST_F (ControllerTest, ARunCountsItsBytesUpTo100PercentAndEndsWithEachFormatsOutcome)
    {
        const auto controller = makeController();
        const auto seen = runToEnd (*controller, { Formats::vst3, Formats::clap, Formats::lv2 }, Mode::install);

        // is_sorted allows equal neighbours: progress may stall but never drops.
        EXPECT_TRUE (std::is_sorted (seen.begin(), seen.end())) << "progress never goes back";
        EXPECT_EQ (seen.back(), 100);
        EXPECT_EQ (controller->describeProgress(), "INSTALLING 100%");
        EXPECT_FALSE (controller->isRunning());

        ASSERT_EQ (controller->getOutcomes().size(), 3u);

        for (const auto& outcome : controller->getOutcomes())
        {
            EXPECT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
            EXPECT_TRUE (controller->getState (outcome.format).exists) << "the states are read again at the end";
        }

        // collectRun returns true once per run; a second call has nothing to collect.
        EXPECT_FALSE (controller->collectRun()) << "a run's end is collected once";
    }

    TEST_F (ControllerTest, AFailedFormatEndsTheRunWithItsReasonAndTheOthersDone)
    {
        // Only CLAP's folder is blocked, so VST3 still succeeds. Outcomes come in the order the
        // formats were asked for.
        ASSERT_TRUE (home.getChildFile (".clap").create().wasOk());   // a file where the folder goes
        const auto controller = makeController();
        runToEnd (*controller, { Formats::vst3, Formats::clap }, Mode::install);

        const auto& outcomes = controller->getOutcomes();
        ASSERT_EQ (outcomes.size(), 2u);
        EXPECT_TRUE (outcomes[0].result.wasOk());
        EXPECT_EQ (outcomes[1].format, Formats::clap);
        EXPECT_EQ (outcomes[1].result.getErrorMessage(), "the install folder path is a file");
    }

    TEST_F (ControllerTest, ALockHeldByAnotherCopyShowsAsWaitingUntilItIsReleased)
    {
        const auto controller = makeController();
        const auto folder = controller->getInstallFolders()[Formats::vst3].toFile();
        ASSERT_TRUE (folder.createDirectory().wasOk());

        std::optional<BundleLock> otherCopy;
        // Takes the lock file of the staging area for the same bundle name, as another running
        // copy of the program would.
        otherCopy.emplace (StagingArea { folder, "QM-505.vst3" }.getLockFile());
        ASSERT_EQ (otherCopy->acquire (0), BundleLock::Outcome::acquired);

        ASSERT_TRUE (controller->startRun ({ Formats::vst3 }, Mode::install));
        // A second start is refused while the first run is still going.
        EXPECT_FALSE (controller->startRun ({ Formats::clap }, Mode::install)) << "one run at a time";

        // Polls for up to 2 seconds, because the worker reaches the lock on its own thread.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);

        while (! controller->isWaitingForAnotherCopy() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));

        EXPECT_EQ (controller->describeProgress(), "WAITING FOR ANOTHER COPY");
        EXPECT_TRUE (controller->isRunning());
        // collectRun gives false while the run is still going.
        EXPECT_FALSE (controller->collectRun());

        // Destroying the other copy's lock lets the waiting run go on.
        otherCopy.reset();
        controller->waitForRun ({}, 5);
        ASSERT_TRUE (controller->collectRun());
        EXPECT_TRUE (controller->getOutcomes()[0].result.wasOk()) << controller->getOutcomes()[0].result.getErrorMessage();
        EXPECT_EQ (controller->describeProgress(), "INSTALLING 100%");
    }

    TEST_F (ControllerTest, ARunThatGetsNoThreadFailsEachFormatTouchesNothingAndTheNextRunGoes)
    {
        // Captured by reference, so the same starter refuses now and starts threads later.
        auto refuse = true;
        const auto controllerOwned = makeController();
        auto& controller = *controllerOwned;
        controller.setThreadStarter ([&refuse] (std::function<void()> work)
        {
            // What std::thread throws at the account's process limit.
            if (refuse)
                throw std::system_error (EAGAIN, std::generic_category(), "pthread_create");

            return std::thread (std::move (work));
        });

        // runToEnd still expects startRun and collectRun to succeed, so a run with no thread must
        // end as a collected run whose formats failed.
        runToEnd (controller, { Formats::vst3, Formats::lv2 }, Mode::install);

        ASSERT_EQ (controller.getOutcomes().size(), 2u);
        EXPECT_EQ (controller.getOutcomes()[1].format, Formats::lv2);

        for (const auto& outcome : controller.getOutcomes())
            EXPECT_EQ (outcome.result.getErrorMessage(),
                       "the system would start no thread for the run (Resource temporarily unavailable); nothing was changed");

        EXPECT_FALSE (controller.isRunning());
        // Neither install folder was created, so nothing on disk changed.
        EXPECT_FALSE (controller.getInstallFolders()[Formats::vst3].toFile().exists());
        EXPECT_FALSE (controller.getInstallFolders()[Formats::lv2].toFile().exists());

        refuse = false;
        runToEnd (controller, { Formats::lv2 }, Mode::install);
        EXPECT_TRUE (controller.getOutcomes()[0].result.wasOk()) << controller.getOutcomes()[0].result.getErrorMessage();
        EXPECT_TRUE (controller.getState (Formats::lv2).exists);
    }

    TEST_F (ControllerTest, AnUninstallSaysSoAndCountsNoBytes)
    {
        const auto controller = makeController();
        runToEnd (*controller, { Formats::lv2 }, Mode::install);

        // An uninstall counts no bytes, so the final percentage is 0; the outcome reports the
        // removed bundle.
        const auto seen = runToEnd (*controller, { Formats::lv2 }, Mode::uninstall);
        EXPECT_EQ (controller->describeProgress(), "UNINSTALLING");
        EXPECT_EQ (seen.back(), 0);
        EXPECT_TRUE (controller->getOutcomes()[0].removedBundle);
        EXPECT_FALSE (controller->getState (Formats::lv2).exists);
    }

    TEST_F (ControllerTest, TheControllerGoingAwayWaitsForItsRun)
    {
        auto controller = makeController();
        const auto bundle = controller->getState (Formats::lv2).bundle.toFile();
        ASSERT_TRUE (controller->startRun ({ Formats::lv2 }, Mode::install));
        // Destroying the controller while its run may still be going: the destructor must wait for
        // the run to finish.
        controller.reset();

        EXPECT_TRUE (bundle.getChildFile ("manifest.ttl").existsAsFile()) << "finished, not cut off";
        // The finished run has also removed its staging folder.
        EXPECT_FALSE (StagingArea (bundle.getParentDirectory(), "QM-505.lv2").getFolder().toFile().exists());
    }
}
