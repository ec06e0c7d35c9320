/*
 * Paints the fixture's screen offscreen at 600 × 600 and checks pixels at fixed places: where
 * header text, rules and the resize grip sit, how each format row's fill follows install status
 * and hover, the selection outline, the word under INSTALL while Shift is held, and the success
 * and failure looks after a run. Most checks blend an expected palette colour at some alpha over
 * colorDark1 and compare the painted pixel within a small tolerance. The last two tests paint
 * nothing and call the row fill mapping and the path-shortening helper directly.
 */
#include "ScreenFixture.h"

#include "install/InstallStatus.h"
#include "ui/MiddleEllipsis.h"
#include "ui/Palette.h"

namespace
{
    // Compares red, green and blue only, each within 2 steps, so rounding in alpha blending passes
    // while a wrong palette entry or alpha fails; the painted pixel's alpha is ignored, and
    // `where` names the check in failure output.
    void expectColourNear (juce::Colour actual, juce::Colour expected, const std::string& where)
    {
        constexpr int tolerance = 2;
        EXPECT_NEAR (actual.getRed(),   expected.getRed(),   tolerance) << where;
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << where;
        EXPECT_NEAR (actual.getBlue(),  expected.getBlue(),  tolerance) << where;
    }

    /** Number of pixels in `area` within a few steps of `colour` on every channel. */
    int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 12)
    {
        // Walks every pixel of `area` row by row, with `area` taken to lie inside the image, and
        // ignores alpha. With the default tolerance 12, a pixel (100, 100, 100) counts toward
        // colour (110, 95, 100) but not toward (113, 100, 100).
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                count += (std::abs (p.getRed() - colour.getRed()) <= tolerance
                          && std::abs (p.getGreen() - colour.getGreen()) <= tolerance
                          && std::abs (p.getBlue() - colour.getBlue()) <= tolerance) ? 1 : 0;
            }

        return count;
    }

    // Regions at 600 × 600 where the success state draws; outside any text and icon of a row.
    const juce::Rectangle<int> outcomeArea { 24, 168, 552, 228 };
    // The word box is the bottom 56 rows of outcomeArea (340 + 56 = 396 = 168 + 228), and the icon
    // box also lies inside it, so counts in the smaller boxes pin where the word and the icon are
    // drawn.
    const juce::Rectangle<int> successWordArea { 24, 340, 552, 56 };
    const juce::Rectangle<int> successIconArea { 96, 240, 408, 84 };

    // Samples 20 pixels in from the row's right edge and 8 down from its top, away from icon and
    // text, so the pixel is pure fill; a row spanning x 24 to 576 from y 180 is sampled at (556,
    // 188).
    juce::Point<int> rowFillSample (juce::Rectangle<int> row) { return { row.getRight() - 20, row.getY() + 8 }; }

    //==============================================================================
    enum class Disk { nothing, vst3Current, vst3Old, clapFile };

    // One RowFillTest case: what goes on disk before the screen is made, which row is looked at,
    // whether the pointer rests on it, and the colour and alpha its fill must blend to over
    // colorDark1.
    struct RowCase
    {
        const char* label;
        Disk disk;
        const char* format;
        bool hovered;
        juce::Colour fill;
        float alpha;
    };

    // Google Test calls this to print a parameter in failure messages; printing only the label
    // keeps them short.
    void PrintTo (const RowCase& c, std::ostream* os) { *os << c.label; }

    // Each label becomes a test name through the generator below, so labels must stay unique and
    // use only letters, digits and underscores. Hover raises the alpha: 0.35 to 0.5 for a missing
    // plug-in, 0.9 to 1.0 for one on disk.
    const RowCase rowCases[] {
        { "NotInstalled",        Disk::nothing,     "VST3", false, colorLight2,     0.35f },
        { "NotInstalledHovered", Disk::nothing,     "LV2",  true,  colorLight2,     0.5f },
        { "Installed",           Disk::vst3Current, "VST3", false, colorHighlight2, 0.9f },
        { "InstalledHovered",    Disk::vst3Current, "VST3", true,  colorHighlight2, 1.0f },
        { "NeedsUpdate",         Disk::vst3Old,     "VST3", false, colorHighlight4, 0.9f },
        { "NeedsUpdateHovered",  Disk::vst3Old,     "VST3", true,  colorHighlight4, 1.0f },
        { "ClapFileInstalled",   Disk::clapFile,    "CLAP", false, colorHighlight2, 0.9f },
    };
}

class ScreenPaintTest : public ScreenTest {};

//==============================================================================
namespace
{
    /** Number of pixels in `area` that differ from `background` by more than antialiasing noise. */
    int countInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
    {
        // Tolerance 6, tighter than the default 12, lets faint antialiased edges count as ink. For
        // the 160 × 22 logo box, the ink count is 3520 minus the pixels that match the background.
        return area.getWidth() * area.getHeight() - countPixelsNear (image, area, background, 6);
    }

    // Which background an InkCase is measured against: the bare screen, or an idle row, whose
    // colour the test derives from the not-installed fill.
    enum class Back { screen, idleRow };

    struct InkCase
    {
        const char* what;
        juce::Rectangle<int> area;
        Back back;
        bool inked;
    };

    // At 600 × 600. Each element is pinned by ink inside its box and none just outside it.
    // "Below the baseline" starts one row down: round letters overshoot it by a fraction.
    const InkCase headerAndRowInk[] {
        { "logo",                        { 24, 15, 160, 22 },  Back::screen,  true },
        { "nothing right of the logo",   { 186, 10, 200, 30 }, Back::screen,  false },
        { "title",                       { 24, 48, 250, 50 },  Back::screen,  true },
        { "version line",                { 24, 98, 250, 22 },  Back::screen,  true },
        { "nothing left of the margin",  { 0, 10, 24, 420 },   Back::screen,  false },
        { "between logo and title",      { 0, 38, 440, 10 },   Back::screen,  false },
        { "PLUGIN MANAGER",              { 450, 8, 150, 16 },  Back::screen,  true },
        { "left of PLUGIN MANAGER",      { 440, 8, 10, 30 },   Back::screen,  false },
        { "below its baseline",          { 450, 25, 150, 3 },  Back::screen,  false },
        { "installer version",           { 450, 28, 60, 8 },   Back::screen,  true },
        { "FORMATS",                     { 24, 140, 150, 16 }, Back::screen,  true },
        { "below FORMATS' baseline",     { 24, 157, 150, 8 },  Back::screen,  false },
        { "EXTRAS",                      { 24, 404, 150, 16 }, Back::screen,  true },
        { "below EXTRAS' baseline",      { 24, 421, 150, 8 },  Back::screen,  false },
        { "VST3 icon",                   { 30, 186, 48, 48 },  Back::idleRow, true },
        { "between icon and text",       { 78, 186, 15, 48 },  Back::idleRow, false },
        { "VST3 name and status",        { 93, 189, 120, 42 }, Back::idleRow, true },
    };

    // Solid fills at 600 × 600: the top bar, the two rules and the resize grip.
    struct FillCase
    {
        const char* what;
        juce::Point<int> at;
        juce::Colour colour;
        float alpha;
    };

    // Points come in pairs across each edge: the top bar reaches from row 0 to row 5 with row 6
    // already background; the FORMATS rule runs from x 24 to 575 at y 165 with rows 164 and 167
    // background; the grip dots sit 12 pixels apart at 579 and 591, with no dot at (579, 579).
    const FillCase fills[] {
        { "top bar",            { 300, 0 },   colorHighlight2, 1.0f },
        { "top bar bottom row", { 300, 5 },   colorHighlight2, 1.0f },
        { "under the top bar",  { 300, 6 },   colorDark1,      1.0f },
        { "FORMATS rule",       { 24, 165 },  colorLight2,     1.0f },
        { "FORMATS rule end",   { 575, 165 }, colorLight2,     1.0f },
        { "past the rule",      { 576, 165 }, colorDark1,      1.0f },
        { "above the rule",     { 300, 164 }, colorDark1,      1.0f },
        { "below the rule",     { 300, 167 }, colorDark1,      1.0f },
        { "EXTRAS rule",        { 300, 429 }, colorLight2,     1.0f },
        { "below EXTRAS rule",  { 300, 431 }, colorDark1,      1.0f },
        { "grip corner dot",    { 591, 591 }, colorLight2,     0.5f },
        { "grip upper dot",     { 591, 579 }, colorLight2,     0.5f },
        { "grip left dot",      { 579, 591 }, colorLight2,     0.5f },
        { "no fourth dot",      { 579, 579 }, colorDark1,      1.0f },
    };
}

TEST_F (ScreenPaintTest, HeaderRulesRowAndGripSitOnTheGrid)
{
    makeScreen();
    const auto image = paintScreen();
    // Matches only while VST3 is neither installed nor hovered, which holds for a fresh screen
    // with the pointer untouched.
    const auto idleRow = colorDark1.overlaidWith (colorLight2.withAlpha (0.35f));

    for (const auto& c : headerAndRowInk)
    {
        const auto ink = countInk (image, c.area, c.back == Back::screen ? colorDark1 : idleRow);

        // Inked boxes need more than 10 differing pixels so a stray antialiased pixel cannot pass;
        // empty boxes must have none at all.
        if (c.inked)
            EXPECT_GT (ink, 10) << c.what;
        else
            EXPECT_EQ (ink, 0) << c.what;
    }

    for (const auto& c : fills)
        expectColourNear (image.getPixelAt (c.at.x, c.at.y), colorDark1.overlaidWith (c.colour.withAlpha (c.alpha)), c.what);
}

class RowFillTest : public ScreenTest,
                    public ::testing::WithParamInterface<RowCase>
{
protected:
    // Writes into the fixture's home what the case needs: a VST3 bundle at 1.0.0, which the rows
    // treat as current, or at 0.9.0, which they treat as needing an update, or a single CLAP file;
    // Disk::nothing leaves the disk empty.
    void setUpDisk (Disk disk)
    {
        switch (disk)
        {
            case Disk::vst3Current: writeVst3Bundle (homeChild (".vst3"), "1.0.0"); break;
            case Disk::vst3Old:     writeVst3Bundle (homeChild (".vst3"), "0.9.0"); break;
            case Disk::clapFile:    writeFile (homeChild (".clap/QM-505.clap"), "plug-in"); break;
            case Disk::nothing:     break;
        }
    }
};

TEST_P (RowFillTest, FillFollowsStatusAndHover)
{
    const auto& c = GetParam();
    setUpDisk (c.disk);
    makeScreen();
    const auto row = button (c.format).getBounds();

    PointerDriver pointer { *screen };
    // When the case is not hovered, the pointer is parked at (300, 100), in the header above every
    // row.
    pointer.moveTo (c.hovered ? row.getCentre() : juce::Point<int> { 300, 100 });
    // Stops the case if the hover state is not the one expected, since the colour check would then
    // test the wrong alpha.
    ASSERT_EQ (button (c.format).isMouseOver(), c.hovered);

    const auto image = paintScreen();
    const auto at = rowFillSample (row);
    expectColourNear (image.getPixelAt (at.x, at.y), colorDark1.overlaidWith (c.fill.withAlpha (c.alpha)), c.label);
}

// Names each instance after its label, for example
// ScreenPaint/RowFillTest.FillFollowsStatusAndHover/NeedsUpdateHovered.
INSTANTIATE_TEST_SUITE_P (ScreenPaint, RowFillTest, ::testing::ValuesIn (rowCases),
                          [] (const ::testing::TestParamInfo<RowCase>& param) { return std::string (param.param.label); });

//==============================================================================
TEST_F (ScreenPaintTest, StatusFollowsTheDiskOnTheNextPaint)
{
    makeScreen();
    const auto at = rowFillSample (button ("VST3").getBounds());
    // Paints afresh on every call, so each check sees what the disk holds at that moment, with no
    // click in between.
    const auto fillNow = [&] { return paintScreen().getPixelAt (at.x, at.y); };

    expectColourNear (fillNow(), colorDark1.overlaidWith (colorLight2.withAlpha (0.35f)), "before");

    // Keeps the returned bundle so it can be deleted at the end; the second write at the same path
    // replaces the version in place.
    const auto bundle = writeVst3Bundle (homeChild (".vst3"), "0.9.0");
    expectColourNear (fillNow(), colorDark1.overlaidWith (colorHighlight4.withAlpha (0.9f)), "old version");

    writeVst3Bundle (homeChild (".vst3"), "1.0.0");
    expectColourNear (fillNow(), colorDark1.overlaidWith (colorHighlight2.withAlpha (0.9f)), "current version");

    ASSERT_TRUE (bundle.deleteRecursively());
    expectColourNear (fillNow(), colorDark1.overlaidWith (colorLight2.withAlpha (0.35f)), "removed");
}

//==============================================================================
TEST_F (ScreenPaintTest, SelectedRowGetsYellowOutlineOverItsFill)
{
    makeScreen();
    const auto row = button ("LV2").getBounds();
    // One pixel left of the row at mid height: background while unselected, the outline colour
    // once selected.
    const juce::Point<int> edge { row.getX() - 1, row.getCentreY() };
    const auto inside = rowFillSample (row);
    const auto dimFill = colorDark1.overlaidWith (colorLight2.withAlpha (0.35f));

    auto image = paintScreen();
    expectColourNear (image.getPixelAt (edge.x, edge.y), colorDark1, "unselected edge");

    // LV2 starts unselected, as the first check shows, so this click selects it.
    click ("LV2");
    image = paintScreen();
    expectColourNear (image.getPixelAt (edge.x, edge.y), colorHighlight3, "selected edge");
    // The outline draws only at the edge; the inside keeps the not-installed fill, so selecting
    // does not change the fill's alpha.
    expectColourNear (image.getPixelAt (inside.x, inside.y), dimFill, "selected inside");
}

TEST_F (ScreenPaintTest, ShiftChangesTheWordUnderInstall)
{
    makeScreen();
    const juce::Rectangle<int> wordStrip { 480, 503, 120, 22 };   // just below the INSTALL face
    // Tolerance 40 counts antialiased text pixels near colorLight2 as lit, so the count follows
    // how much text is drawn.
    const auto litPixels = [&] { return countPixelsNear (paintScreen(), wordStrip, colorLight2, 40); };

    const auto installWord = litPixels();
    // Tells the screen Shift is down without a key event; the next paint shows the longer word,
    // which must light at least 10 more pixels than the install word, itself more than 20.
    screen->modifierKeysChanged (juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    const auto uninstallWord = litPixels();

    EXPECT_GT (installWord, 20);
    EXPECT_GT (uninstallWord, installWord + 10);
}

TEST_F (ScreenPaintTest, RunWithoutFailuresShowsSuccess)
{
    makeScreen();
    const auto before = paintScreen();
    // Rules out colorLight1 already in the box, which would make the count after the run
    // meaningless.
    EXPECT_EQ (countPixelsNear (before, successWordArea, colorLight1), 0);

    clickInstallAndWait();
    const auto image = paintScreen();

    EXPECT_GT (countPixelsNear (image, successWordArea, colorLight1), 200) << "SUCCESS! is drawn";
    EXPECT_GT (countPixelsNear (image, successIconArea, colorHighlight1), 100) << "green install icon";
    // colorHighlight4 is the failure look's colour; none of it may appear where the outcome draws.
    EXPECT_EQ (countPixelsNear (image, outcomeArea, colorHighlight4), 0);

    // The rows are gone; the INSTALL face still shows.
    const auto row = rowFillSample (button ("VST3").getBounds());
    expectColourNear (image.getPixelAt (row.x, row.y), colorDark1, "row area");
    // (518, 471) lies on the INSTALL face, which keeps its half-alpha fill after the run.
    expectColourNear (image.getPixelAt (518, 471), colorDark1.overlaidWith (colorLight2.withAlpha (0.5f)), "INSTALL face");
}

TEST_F (ScreenPaintTest, RunWithAFailureNeverReadsSuccess)
{
    // A regular file where a folder is expected makes the install into it fail.
    writeFile (homeChild ("blocked"), "a regular file where the VST3 folder should be");
    makeScreen();
    // Points setting 0 at that file; the run below must report exactly one failure, asserted
    // before anything is painted.
    state().settingsPathChosen (0, homeChild ("blocked").getFullPathName());
    click ("VST3");

    clickInstallAndWait();
    ASSERT_EQ (state().getRunFailures().size(), 1u);
    const auto image = paintScreen();

    EXPECT_EQ (countPixelsNear (image, outcomeArea, colorLight1), 0) << "no SUCCESS!";
    EXPECT_EQ (countPixelsNear (image, outcomeArea, colorHighlight1), 0) << "no green icon";
    // The failure look needs more than 300 colorHighlight4 pixels in the box where success would
    // draw, while the two checks above find neither SUCCESS! nor the green icon there.
    EXPECT_GT (countPixelsNear (image, outcomeArea, colorHighlight4), 300) << "orange failure look";
    // The reason line lies in y 300 to 330, inside outcomeArea; more than 50 pixels near
    // colorLight2 within 40 show text was drawn.
    EXPECT_GT (countPixelsNear (image, { 24, 300, 552, 30 }, colorLight2, 40), 50) << "reason line";
}

TEST_F (ScreenPaintTest, ExtrasFaceBrightensUnderThePointer)
{
    makeScreen();
    const auto eula = button ("EULA").getBounds();
    // Three pixels in from the face's left edge at mid height, clear of its text.
    const juce::Point<int> face { eula.getX() + 3, eula.getCentreY() };

    PointerDriver pointer { *screen };
    // Parks the pointer off every button first, so the normal reading is not hovered.
    pointer.moveTo ({ 300, 100 });
    auto image = paintScreen();
    expectColourNear (image.getPixelAt (face.x, face.y), colorDark1.overlaidWith (colorLight2.withAlpha (0.5f)), "normal");

    pointer.moveOnto (button ("EULA"));
    image = paintScreen();
    expectColourNear (image.getPixelAt (face.x, face.y), colorDark1.overlaidWith (colorLight2.withAlpha (0.75f)), "hovered");
}

//==============================================================================
TEST (ScreenRowFill, FollowsStatusAndHover)
{
    // A path that does not exist reads as not installed without touching the fixture's home.
    const juce::File nowhere ("/nonexistent/qm-screen-test/QM-505.vst3");
    const auto notInstalled = InstallStatus::read (nowhere, true, "1.0.0");
    // getRowFill returns the unblended colour with its alpha, so plain equality works with no
    // tolerance.
    EXPECT_EQ (MainComponent::TestAccess::getRowFill (notInstalled.getState(), false), colorLight2.withAlpha (0.35f));
    EXPECT_EQ (MainComponent::TestAccess::getRowFill (notInstalled.getState(), true),  colorLight2.withAlpha (0.5f));

    const TemporaryFolder temp { "qm_status_test" };
    const auto bundle = temp.folder.getChildFile ("QM-505.vst3");
    const auto file = bundle.getChildFile ("Contents/Resources/moduleinfo.json");
    file.getParentDirectory().createDirectory();

    struct ColourCase { const char* version; juce::Colour colour; };
    // Rewrites the same moduleinfo.json on each pass; against the expected version 1.0.0, "1.0.0"
    // must give colorHighlight2 and "0.9.0" colorHighlight4, each at 0.9 idle and 1.0 hovered.
    for (const auto& c : { ColourCase { "1.0.0", colorHighlight2 }, ColourCase { "0.9.0", colorHighlight4 } })
    {
        ASSERT_TRUE (file.replaceWithText (juce::String ("{ \"Version\": \"") + c.version + "\" }"));
        const auto status = InstallStatus::read (bundle, true, "1.0.0");
        EXPECT_EQ (MainComponent::TestAccess::getRowFill (status.getState(), false), c.colour.withAlpha (0.9f)) << c.version;
        EXPECT_EQ (MainComponent::TestAccess::getRowFill (status.getState(), true),  c.colour.withAlpha (1.0f)) << c.version;
    }
}

//==============================================================================
TEST (ScreenFailureLine, ALongPathGivesWayInItsMiddleToTheAdviceAfterIt)
{
    // The reason line's font and width at 600 pixels: 2.7 and 92 units.
    const juce::Font font (16.2f);
    const auto width = 552.0f;
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    const auto lock = "/home/someone-with-a-long-name/Music/Plug-ins/Shared/Audio/Formats/VST3/.QM-505.vst3.lock";
    const auto longLine = juce::String ("VST3: the lock file ") + lock + " is not a regular file; remove it";
    // Makes sure the line is wider than 552 at this font, or the shortening below would not be
    // exercised.
    ASSERT_GT (font.getStringWidthFloat (longLine), width) << "the case needs a line that does not fit";

    const auto fitted = MiddleEllipsis::fitPath (longLine, font, width);
    EXPECT_LE (font.getStringWidthFloat (fitted), width);
    EXPECT_TRUE (fitted.startsWith ("VST3: the lock file /home/")) << fitted;
    // The cut falls only inside the lock path: the words up to "/home/" and everything from
    // ".lock" on stay whole, so the advice at the end stays readable.
    EXPECT_TRUE (fitted.endsWith (".lock is not a regular file; remove it")) << fitted;
    EXPECT_TRUE (fitted.contains (ellipsis)) << fitted;

    // What fits, or names no path to shorten, is left as it is.
    for (const auto& line : { juce::String ("VST3: the disk is full"), juce::String::repeatedString ("no path here ", 12) })
        EXPECT_EQ (MiddleEllipsis::fitPath (line, font, width), line);
}
