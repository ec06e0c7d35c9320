/*
 * Tests the application's main window on a live display. One test checks that it opens visible on
 * the desktop with a native title bar at 600 by 600, with a MainComponent filling it, a corner
 * resizer, a fixed 1.0 aspect ratio and the stock background colour. The other drives the window's
 * constrainer the way a corner drag does and checks that the window stays square while the
 * content's unit and help label scale with the new width. The fixture points HOME and TMPDIR at
 * temporary folders for the life of each test and restores them afterwards.
 */
#include "ScreenFixture.h"

#include "app/qm_installerApplication.h"
#include "ui/Palette.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // Searches only direct children and returns the first ResizableCornerComponent, or nullptr
    // when there is none.
    juce::ResizableCornerComponent* findCornerResizer (juce::Component& window)
    {
        for (auto* child : window.getChildren())
            if (auto* corner = dynamic_cast<juce::ResizableCornerComponent*> (child))
                return corner;

        return nullptr;
    }
}

/** The real main window, shown on the test display while the pointer is held. The window
    makes its screen with the user's own folders, so $HOME and $TMPDIR point at temporary ones
    meanwhile. */
class ScreenWindowTest : public ::testing::Test
{
protected:
    ScreenFolders folders;
    DisplayPointerLock pointerLock;

    ScreenWindowTest()
    {
        for (const auto& [name, folder] : { std::pair { "HOME", folders.home.folder }, std::pair { "TMPDIR", folders.temp.folder } })
        {
            // The getenv text is copied into a std::string before setenv runs, because setenv may
            // overwrite it. An unset variable is recorded as nullopt so the destructor can unset
            // it again rather than set it to an empty value.
            previous.emplace_back (name, std::getenv (name) != nullptr ? std::optional<std::string> (std::getenv (name)) : std::nullopt);
            ::setenv (name, folder.getFullPathName().toRawUTF8(), 1);
        }

        ignoreXErrors();
    }

    ~ScreenWindowTest() override
    {
        // Each name is recorded once, so the order of restoring does not matter.
        for (const auto& [name, value] : previous)
        {
            if (value.has_value())
                ::setenv (name, value->c_str(), 1);
            else
                ::unsetenv (name);
        }
    }

private:
    // The names are string literals from the constructor, so the stored pointers stay valid.
    std::vector<std::pair<const char*, std::optional<std::string>>> previous;
};

TEST_F (ScreenWindowTest, HoldsTheScreenInANativeSquareWindowWithACornerResizer)
{
    qm_installerApplication::MainWindow window ("qm_installer");

    auto* content = dynamic_cast<MainComponent*> (window.getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (window.getName(), juce::String ("qm_installer"));
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_EQ (window.getLocalBounds(), juce::Rectangle<int> (0, 0, 600, 600));
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 600, 600));

    EXPECT_TRUE (window.isResizable());
    EXPECT_NE (findCornerResizer (window), nullptr);
    EXPECT_DOUBLE_EQ (window.getConstrainer()->getFixedAspectRatio(), 1.0);

    // Taken from the stock look-and-feel: the screen's theme did not exist yet.
    EXPECT_EQ (window.getBackgroundColour(),
               juce::LookAndFeel_V4().findColour (juce::ResizableWindow::backgroundColourId));
    // This shows the window did not pick up the screen's own palette.
    EXPECT_NE (window.getBackgroundColour(), colorDark1);
}

TEST_F (ScreenWindowTest, DraggingTheCornerKeepsItSquareAndScalesTheScreen)
{
    qm_installerApplication::MainWindow window ("qm_installer");
    auto& content = *dynamic_cast<MainComponent*> (window.getContentComponent());

    // What the corner resizer does with a drag that is wider than it is tall.
    const auto target = window.getBounds().withSize (500, 440);
    // The two true flags mean stretching the bottom and right edges, which is what the
    // bottom-right corner does. The 1.0 aspect ratio then has to settle the 500 by 440 request on
    // one common side below 600.
    window.getConstrainer()->setBoundsForComponent (&window, target, false, false, true, true);

    const auto width = window.getWidth();
    EXPECT_EQ (window.getHeight(), width);
    EXPECT_LT (width, 600);
    EXPECT_EQ (content.getBounds(), window.getLocalBounds());
    // The unit is one hundredth of the side, so a width of 470 gives a unit of 4.7.
    EXPECT_FLOAT_EQ (MainComponent::TestAccess { content }.getUnit(), 0.01f * (float) width);
    // The label's rectangle is given as fractions of the side and scaled by the width. For
    // example, a side of 500 gives (20, 450, 460, 15).
    EXPECT_EQ (MainComponent::TestAccess { content }.getHelpLabel().getBounds(),
               juce::Rectangle<float> (0.04f, 0.9f, 0.92f, 0.03f).transformedBy (
                   juce::AffineTransform::scale ((float) width)).toNearestInt());
}
