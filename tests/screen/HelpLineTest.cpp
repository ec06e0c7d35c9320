/*
 * Checks the help line under the buttons as the pointer moves over the screen. Each test writes
 * any files the case needs before makeScreen, then drives the pointer with PointerDriver and reads
 * the help label through the fixture's state(). The line starts with its start text, shows a
 * button's text while the pointer is on that button, and empties when the pointer leaves. The last
 * test changes the VST3 folder and waits with settleReports for that folder's report before
 * checking the text.
 */
#include "ScreenFixture.h"

namespace
{
    // Pairs a button's name with the exact help text that hovering it must show.
    struct HelpCase
    {
        const char* button;
        const char* text;
    };

    // With the CLAP bundle present as a plain file and nothing else installed.
    const HelpCase helpCases[] {
        { "EULA",     "Click to read End-User License Agreement" },
        { "MANUAL",   "Click to open product manual in your web browser" },
        { "WEBSITE",  "Click to open product page on the Quenmoor website" },
        { "SUPPORT",  "Email and Discord support" },
        { "SETTINGS", "Click to set the install folder for each format" },
        { "CHANGES",  "Click to view release notes" },
        { "VST3",     "Select to install VST3" },
        { "CLAP",     "Select to update CLAP to 1.0.0" },
        { "LV2",      "Select to install LV2" },
        { "INSTALL",  "Click to install selected. Shift-click to uninstall selected" },
    };

    // A point the tests treat as covering no button, so moving there is how the pointer leaves
    // one.
    const juce::Point<int> awayFromButtons { 300, 100 };
}

class HelpLineTest : public ScreenTest
{
protected:
    juce::String helpText() const { return state().getHelpLabel().getText(); }
};

TEST_F (HelpLineTest, EachButtonExplainsItselfAndLeavingEmptiesTheLine)
{
    // Written before makeScreen so the CLAP row reads as an installed bundle, giving its "update"
    // text in the table.
    writeFile (homeChild (".clap/QM-505.clap"), "plug-in");
    makeScreen();
    EXPECT_EQ (helpText(), juce::String ("1.3.0"));

    PointerDriver pointer { *screen };

    for (const auto& c : helpCases)
    {
        pointer.moveOnto (button (c.button));
        EXPECT_EQ (helpText(), juce::String (c.text)) << c.button;

        // Leaving after each button makes any button that does not clear on exit fail under its
        // own name.
        pointer.moveTo (awayFromButtons);
        EXPECT_EQ (helpText(), juce::String()) << "after leaving " << c.button;
    }
}

TEST_F (HelpLineTest, MovingStraightOntoAnotherButtonShowsTheNewText)
{
    makeScreen();
    PointerDriver pointer { *screen };

    pointer.moveOnto (button ("EULA"));
    // With no move away in between, MANUAL's text must replace EULA's rather than be blanked by
    // EULA's exit.
    pointer.moveOnto (button ("MANUAL"));
    EXPECT_EQ (helpText(), juce::String ("Click to open product manual in your web browser"));
}

TEST_F (HelpLineTest, SelectAllLeavesTheLineAsItIs)
{
    makeScreen();
    PointerDriver pointer { *screen };

    pointer.moveOnto (button ("SELECT_ALL"));
    EXPECT_EQ (helpText(), juce::String ("1.3.0")) << "the start text stays";

    // Leaving INSTALL empties the line; entering SELECT ALL does not fill it again.
    pointer.moveOnto (button ("INSTALL"));
    pointer.moveOnto (button ("SELECT_ALL"));
    EXPECT_EQ (helpText(), juce::String());
}

TEST_F (HelpLineTest, FormatTextLooksAtTheCurrentFolderEveryTime)
{
    const auto other = homeChild ("other");
    writeVst3Bundle (other, "1.0.0");
    makeScreen();
    PointerDriver pointer { *screen };

    pointer.moveOnto (button ("VST3"));
    EXPECT_EQ (helpText(), juce::String ("Select to install VST3"));

    // Same version as the product: still offered as an update, only existence counts.
    state().settingsPathChosen (0, other.getFullPathName());
    // Leaving and re-entering VST3 makes the line ask for its text again after the folder change.
    pointer.moveTo (awayFromButtons);
    pointer.moveOnto (button ("VST3"));

    // The line follows the new folder's report as soon as it arrives, under the pointer.
    settleReports();
    EXPECT_EQ (helpText(), juce::String ("Select to update VST3 to 1.0.0"));
}
