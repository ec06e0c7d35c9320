/*
 * Checks where the screen puts its children at several window sizes against fixed pixel tables,
 * and checks that the end-to-end scripts' layout table agrees with them. Every rectangle comes
 * from one unit, a hundredth of the window's width, so each expected number is a whole or half
 * count of units times that unit. The last test runs bash on the scripts' table and compares each
 * rectangle, written as "x y width height", with the live bounds of each control and of an open
 * panel's close control.
 */
#include "ScreenFixture.h"

namespace
{
    struct ChildBounds
    {
        const char* name;   // empty for the help line, which has no name
        juce::Rectangle<int> bounds;
    };

    // At 600 wide the unit is 6, so EULA's 24, 444, 96, 24 is 4, 74, 16 and 4 units, VST3's width
    // of 270 is 45 units, and INSTALL's top of 441 is 73.5 units.
    const ChildBounds boundsAt600[] {
        { "EULA",       { 24, 444, 96, 24 } },
        { "MANUAL",     { 24, 474, 96, 24 } },
        { "WEBSITE",    { 126, 444, 96, 24 } },
        { "SUPPORT",    { 126, 474, 96, 24 } },
        { "SETTINGS",   { 228, 444, 96, 24 } },
        { "CHANGES",    { 228, 474, 96, 24 } },
        { "INSTALL",    { 516, 441, 60, 60 } },
        { "SELECT_ALL", { 462, 132, 114, 30 } },
        { "VST3",       { 24, 180, 270, 60 } },
        { "CLAP",       { 306, 180, 270, 60 } },
        { "LV2",        { 24, 252, 270, 60 } },
        { "",           { 24, 540, 552, 18 } },
    };

    // At 500 the unit is 5 and INSTALL's top, 73.5 units = 367.5 px, rounds to the even 368.
    const ChildBounds boundsAt500[] {
        { "EULA",       { 20, 370, 80, 20 } },
        { "CHANGES",    { 190, 395, 80, 20 } },
        { "INSTALL",    { 430, 368, 50, 50 } },
        { "SELECT_ALL", { 385, 110, 95, 25 } },
        { "LV2",        { 20, 210, 225, 50 } },
        { "",           { 20, 450, 460, 15 } },
    };
}

class ScreenLayoutTest : public ScreenTest
{
protected:
    juce::Rectangle<int> boundsOf (const juce::String& name) const
    {
        // button() looks children up by name and aborts when none matches, so the nameless help
        // label is fetched through the test access instead.
        return name.isEmpty() ? state().getHelpLabel().getBounds() : button (name).getBounds();
    }
};

TEST_F (ScreenLayoutTest, InitialSizeGivesThePixelTable)
{
    makeScreen();
    EXPECT_EQ (screen->getBounds(), juce::Rectangle<int> (0, 0, 600, 600));
    EXPECT_FLOAT_EQ (state().getUnit(), 6.0f);

    for (const auto& child : boundsAt600)
        EXPECT_EQ (boundsOf (child.name), child.bounds) << "child " << child.name;
}

TEST_F (ScreenLayoutTest, SmallerWindowScalesAndRoundsHalvesToEven)
{
    makeScreen().setSize (500, 500);
    EXPECT_FLOAT_EQ (state().getUnit(), 5.0f);

    for (const auto& child : boundsAt500)
        EXPECT_EQ (boundsOf (child.name), child.bounds) << "child " << child.name;

    // The help font is 3 units tall, the same as the label's 15-pixel height at this size.
    EXPECT_FLOAT_EQ (state().getHelpLabel().getFont().getHeight(), 15.0f);
}

TEST_F (ScreenLayoutTest, OnlyTheWidthSetsTheUnit)
{
    // A height of 300 halves the window, yet the unit stays 6, so INSTALL keeps its place from the
    // 600 table.
    makeScreen().setSize (600, 300);
    EXPECT_FLOAT_EQ (state().getUnit(), 6.0f);
    EXPECT_EQ (boundsOf ("INSTALL"), juce::Rectangle<int> (516, 441, 60, 60));
}

namespace
{
    /** Where the end-to-end scripts' layout table (tests/e2e/lib/layout.bash) puts each target
        in a square window of that side: one line "x y width height" each (or what went wrong). */
    juce::StringArray scriptRects (int side, const juce::StringArray& targets)
    {
        const auto table = juce::File (QM_TEST_SOURCE_DIR).getChildFile ("e2e/lib/layout.bash");
        // Inside bash -c, $1 is the table and $2 is the side, passed to rect_in as both width and
        // height; the rest are targets. $t is left unquoted so that a two-word target such as
        // format vst3 reaches rect_in as two arguments.
        juce::StringArray command { "bash", "-c", "source \"$1\" && for t in \"${@:3}\"; do rect_in \"$2\" \"$2\" $t; done",
                                    "bash", table.getFullPathName(), juce::String (side) };
        command.addArray (targets);

        juce::ChildProcess bash;
        // A failed start yields a single line, which then fails the caller's size check and is
        // printed with it.
        return juce::StringArray::fromLines (bash.start (command) ? bash.readAllProcessOutput().trim() : "bash did not start");
    }

    juce::String asWords (juce::Rectangle<int> r)
    {
        return juce::StringArray { juce::String (r.getX()), juce::String (r.getY()),
                                   juce::String (r.getWidth()), juce::String (r.getHeight()) }.joinIntoString (" ");
    }
}

// The scripts click the controls by name where that table says they are: it must agree with
// the screen's own layout, and with an open panel's close control, at every size.
TEST_F (ScreenLayoutTest, EndToEndScriptsFindEveryControlWhereTheScreenPutsIt)
{
    const std::pair<const char*, const char*> targets[] {
        { "install", "INSTALL" },         { "select_all", "SELECT_ALL" },
        { "format vst3", "VST3" },        { "format clap", "CLAP" },         { "format lv2", "LV2" },
        { "extra eula", "EULA" },         { "extra manual", "MANUAL" },      { "extra website", "WEBSITE" },
        { "extra support", "SUPPORT" },   { "extra settings", "SETTINGS" },  { "extra changes", "CHANGES" },
        { "help_line", "" },
    };

    makeScreen();
    // Opening the EULA panel gives a close control to measure, and the panel stays open through
    // every resize below.
    click ("EULA");
    auto* panel = state().getPanel ("EULA");
    ASSERT_NE (panel, nullptr);

    juce::StringArray scriptNames;
    for (const auto& target : targets)
        scriptNames.add (target.first);
    // close is added last, so its line is the final one, after one line per target in the table's
    // order.
    scriptNames.add ("close");

    for (const int side : { 600, 500, 900, 1000 })
    {
        screen->setSize (side, side);
        const auto rects = scriptRects (side, scriptNames);
        ASSERT_EQ (rects.size(), scriptNames.size()) << rects.joinIntoString ("\n");

        for (size_t i = 0; i < std::size (targets); ++i)
            EXPECT_EQ (rects[(int) i], asWords (boundsOf (targets[i].second))) << targets[i].first << " at " << side;

        juce::Component* close = nullptr;
        // The close control is found among the panel's children by its shared name; if several
        // match, the last one wins.
        for (auto* child : panel->getChildren())
            if (child->getName() == OverlayPanel::closeButtonName)
                close = child;

        ASSERT_NE (close, nullptr);
        EXPECT_EQ (rects[rects.size() - 1], asWords (close->getBounds())) << "close at " << side;
    }
}
