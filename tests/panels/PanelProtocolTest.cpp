// How the screen opens, refits and keeps its four overlay panels.
#include "../screen/ScreenFixture.h"

#include "panels/OverlayPanel.h"
#include "panels/panel_support.h"
#include "panels/panel_settings.h"

#include <gtest/gtest.h>

namespace
{
    // Runs each test once for each panel button name; ScreenTest supplies makeScreen, click and
    // state.
    class PanelProtocol : public ScreenTest,
                          public ::testing::WithParamInterface<const char*>
    {
    protected:
        // Clicks the screen's button with this name and returns the panel the screen's state now
        // holds under it.
        OverlayPanel* open (const juce::String& name)
        {
            click (name);
            return state().getPanel (name);
        }
    };

    TEST_P (PanelProtocol, EachClickShowsAFreshPanelCoveringTheScreenOnTop)
    {
        makeScreen();
        const juce::String name = GetParam();

        auto* first = open (name);
        ASSERT_NE (first, nullptr);
        EXPECT_EQ (first->getParentComponent(), screen.get());
        EXPECT_EQ (first->getBounds(), screen->getLocalBounds());
        // The unit is the screen width divided by 100, as the resize test shows with 500 giving 5
        // and 800 giving 8.
        EXPECT_FLOAT_EQ (first->unit, 6.0f);
        EXPECT_TRUE (first->isAlwaysOnTop());
        EXPECT_TRUE (first->isVisible());

        const juce::Component::SafePointer<OverlayPanel> watch (first);
        auto* second = open (name);
        // A second click replaces the panel, so the old raw pointer no longer points to a live
        // panel; only the SafePointer can show this.
        EXPECT_EQ (watch.getComponent(), nullptr) << "the earlier panel is destroyed";
        ASSERT_NE (second, nullptr);
        EXPECT_EQ (second->getParentComponent(), screen.get());
    }

    TEST_P (PanelProtocol, ClosingLeavesTheScreenButKeepsTheObject)
    {
        makeScreen();
        auto* panel = open (GetParam());
        ASSERT_NE (panel, nullptr);

        // Closing detaches the panel, but the screen keeps the same object under its name.
        panel->closePanel();

        EXPECT_EQ (panel->getParentComponent(), nullptr);
        EXPECT_EQ (state().getPanel (GetParam()), panel);
        EXPECT_EQ (screen->getIndexOfChildComponent (panel), -1);
    }

    TEST_P (PanelProtocol, ResizingRefitsShownAndClosedPanelsWithTheNewUnit)
    {
        makeScreen();
        auto* panel = open (GetParam());
        ASSERT_NE (panel, nullptr);

        screen->setSize (500, 500);
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 500, 500));
        EXPECT_FLOAT_EQ (panel->unit, 5.0f);

        // A closed panel is still refitted when the screen resizes, so reopening it shows the
        // current scale.
        panel->closePanel();
        screen->setSize (800, 800);
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 800, 800));
        EXPECT_FLOAT_EQ (panel->unit, 8.0f);
    }

    INSTANTIATE_TEST_SUITE_P (Extras, PanelProtocol, ::testing::Values ("EULA", "SUPPORT", "SETTINGS", "CHANGES"));

    TEST_F (ScreenTest, SupportPanelGetsTheProductIdentity)
    {
        makeScreen();
        click ("SUPPORT");
        // The screen hands its product name and version to the support panel when it opens.
        auto* panel = dynamic_cast<panel_support*> (state().getPanel ("SUPPORT"));
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->productName, "QM-505");
        EXPECT_EQ (panel->productVersion, "1.0.0");
    }

    TEST_F (ScreenTest, AFolderPickedInTheSettingsPanelReachesTheScreenAndTheFile)
    {
        const auto settings = homeChild ("Music/Quenmoor/PluginManagerSettings.txt");
        // The folder exists before the screen is made, so the rewrite below has somewhere to
        // write.
        ASSERT_TRUE (settings.getParentDirectory().createDirectory());
        makeScreen();

        click ("SETTINGS");
        auto* panel = dynamic_cast<panel_settings*> (state().getPanel ("SETTINGS"));
        ASSERT_NE (panel, nullptr);

        const auto picked = homeChild ("elsewhere/clap");
        ASSERT_TRUE (picked.createDirectory());
        // Delivers a chooser result for row 1, the CLAP row, directly, without any dialog.
        panel->folderChosen (1, picked);

        EXPECT_EQ (state().getInstallFolder (1), picked);
        // One pick updates both the screen's install folder for format 1 and the CLAP_Path
        // attribute on disk.
        EXPECT_EQ (juce::XmlDocument::parse (settings)->getStringAttribute ("CLAP_Path"), picked.getFullPathName());
    }
}
