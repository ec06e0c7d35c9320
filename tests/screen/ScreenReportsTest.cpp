#include "ScreenFixture.h"

#include "ui/Palette.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
    /** Holds every reading of the disk for reports until it is opened, as a search path on a
        hung network mount or a huge tree would. Opens itself after a while, and says so, so
        that a screen that waits for it fails the test instead of hanging it. */
    class Gate final
    {
    public:
        ~Gate() { open(); if (watchdog.joinable()) watchdog.join(); }

        void startWatchdog()
        {
            watchdog = std::thread ([this]
            {
                std::unique_lock<std::mutex> guard { lock };

                if (! changed.wait_for (guard, std::chrono::seconds (20), [this] { return isOpen; }))
                {
                    openedByWatchdog = true;
                    isOpen = true;
                    changed.notify_all();
                }
            });
        }

        void open()
        {
            const std::lock_guard<std::mutex> guard { lock };
            isOpen = true;
            changed.notify_all();
        }

        void pass()
        {
            ++waiting;
            std::unique_lock<std::mutex> guard { lock };
            changed.wait (guard, [this] { return isOpen; });
        }

        std::atomic<int> waiting { 0 };
        std::atomic<bool> openedByWatchdog { false };

    private:
        std::mutex lock;
        std::condition_variable changed;
        bool isOpen = false;
        std::thread watchdog;
    };

    juce::Point<int> rowFillSample (juce::Rectangle<int> row) { return { row.getRight() - 20, row.getY() + 8 }; }

    bool isNear (juce::Colour a, juce::Colour b)
    {
        constexpr int tolerance = 2;
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    const juce::Colour notInstalledRow = colorDark1.overlaidWith (colorLight2.withAlpha (0.35f));
    const juce::Colour installedRow = colorDark1.overlaidWith (colorHighlight2.withAlpha (0.9f));
}

class ScreenReportsTest : public ScreenTest {};

TEST_F (ScreenReportsTest, AScreenWhoseDiskReadsHangStillPaintsAndAnswersClicks)
{
    writeFile (homeChild (".clap/QM-505.clap"), "a bundle");
    Gate gate;
    FormatReporter reporter;
    gate.startWatchdog();

    screen = std::make_unique<MainComponent> (folders.get(), [&] (const FormatReporter::Inputs& inputs, int format, bool checkBinaries)
    {
        gate.pass();
        return reporter.make (inputs, format, checkBinaries);
    });

    auto pointer = std::make_unique<PointerDriver> (*screen);
    const auto clap = rowFillSample (button ("CLAP").getBounds());

    // No report yet: the rows say so, the selection is the start's, and everything answers.
    auto image = screen->createComponentSnapshot (screen->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (isNear (image.getPixelAt (clap.x, clap.y), notInstalledRow));
    EXPECT_TRUE (state().isFormatSelected (Formats::clap)) << "an installed format starts selected";

    click ("VST3");
    pointer->moveOnto (button ("EULA"));
    dispatchPendingMessages();
    image = screen->createComponentSnapshot (screen->getLocalBounds(), true, 1.0f);

    EXPECT_TRUE (state().isFormatSelected (Formats::vst3));
    EXPECT_EQ (state().getHelpLabel().getText(), juce::String ("Click to read End-User License Agreement"));
    EXPECT_GE (gate.waiting.load(), 1) << "the worker is held in a read";
    EXPECT_FALSE (gate.openedByWatchdog.load()) << "the window waited for the disk";

    // Once the disk answers, the row shows what is there.
    gate.open();
    settleReports();
    image = paintScreen();
    EXPECT_TRUE (isNear (image.getPixelAt (clap.x, clap.y), installedRow));
    EXPECT_FALSE (gate.openedByWatchdog.load());

    // The screen's worker reads through the gate and the reporter: it goes first.
    pointer.reset();
    screen.reset();
}

TEST_F (ScreenReportsTest, AChangeOnDiskShowsWithoutAClickOrAPaintAskingForIt)
{
    makeScreen();
    const auto clap = rowFillSample (button ("CLAP").getBounds());
    ASSERT_TRUE (isNear (paintScreen().getPixelAt (clap.x, clap.y), notInstalledRow));

    // Someone else puts a bundle in place; the window only runs its message loop.
    writeFile (homeChild (".clap/QM-505.clap"), "a bundle");
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        dispatchPendingMessages();

        if (state().getReport (Formats::clap).exists)
            break;

        juce::Thread::sleep (2);
    }

    EXPECT_TRUE (state().getReport (Formats::clap).exists);
    const auto image = screen->createComponentSnapshot (screen->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (isNear (image.getPixelAt (clap.x, clap.y), installedRow));
}
