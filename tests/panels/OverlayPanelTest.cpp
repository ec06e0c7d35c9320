/*
 * Checks what every overlay panel shares: the close control, where it sits and how it looks when
 * hovered, using a table of factories that builds each concrete panel fresh. open() copies what
 * the screen does. It adds the panel as a child, sets its unit, then gives it bounds covering the
 * screen, and that resize runs the layout. Clicking the close control only detaches the panel from
 * its parent; the object survives and can be shown again. The licence panel's editor and text get
 * tests of their own, and a disabled test paints each panel to PNG files.
 */
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "resources/LicenceText.h"
#include "PanelTestSupport.h"
#include "panels/panel_changelog.h"
#include "panels/panel_eula.h"
#include "panels/panel_support.h"
#include "panels/panel_settings.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/Palette.h"

#include <limits>

namespace
{
    // Pairs a name, used in failure messages, with a factory that builds a new panel on each call.
    struct PanelMaker
    {
        const char* name;
        std::function<std::unique_ptr<OverlayPanel>()> make;
    };

    // These tests never create this folder, so the settings panel starts with no file to read.
    const juce::File settingsFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                        .getChildFile ("qm_panels_no_such_folder/PluginManagerSettings.txt");

    // Built anew on each call, so each loop starts from panels no earlier test has touched.
    std::vector<PanelMaker> allPanels()
    {
        return {
            { "eula",      [] { return std::make_unique<panel_eula> (qm_eula); } },
            { "changelog", [] { return std::make_unique<panel_changelog> ("# T\n\n## v1\n- a\n", "QM-505"); } },
            { "support",   [] { return std::make_unique<panel_support>(); } },
            { "settings",  [] { return std::make_unique<panel_settings> (settingsFile, nullptr); } },
        };
    }

    // As the screen opens a panel: added, unit set, then bounds that cover the screen.
    void open (juce::Component& screen, OverlayPanel& panel, float unit)
    {
        screen.addAndMakeVisible (panel);
        // The unit must be set before setBounds, because that resize lays out the panel with the
        // current unit.
        panel.unit = unit;
        panel.setBounds (screen.getBounds());
        // Always-on-top keeps the panel above the screen's other children.
        panel.setAlwaysOnTop (true);
    }
}

TEST (OverlayPanel, LaysOutWithUnitNineUntilTheScreenSetsOne)
{
    // At unit 9 the close control's top, 1.5 units = 13.5 px, rounds to the even 14.
    for (const auto& maker : allPanels())
    {
        auto panel = maker.make();
        // A panel starts at unit 9 until a screen gives it a unit.
        EXPECT_EQ (panel->unit, 9.0f) << maker.name;

        panel->setBounds (0, 0, 900, 900);
        auto* close = panel_test::findButton (*panel, "X");
        ASSERT_NE (close, nullptr) << maker.name;
        // At unit 9 the button is 8 units (72 px) square with its right edge 4 units (36 px) from
        // the side, so x = 900 - 36 - 72 = 792.
        EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (792, 14, 72, 72)) << maker.name;
    }
}

TEST (OverlayPanel, CloseControlSitsTopRightAndClosingKeepsTheObject)
{
    for (const auto& maker : allPanels())
    {
        SCOPED_TRACE (maker.name);
        juce::Component screen;
        screen.setBounds (0, 0, 600, 600);
        auto panel = maker.make();
        open (screen, *panel, 6.0f);

        auto* close = panel_test::findButton (*panel, "X");
        ASSERT_NE (close, nullptr);
        // The same rule at unit 6: 48 px square, x = 600 - 24 - 48 = 528, and top 1.5 units = 9
        // px.
        EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (528, 9, 48, 48));
        EXPECT_EQ (close->getAlpha(), 0.0f);

        // SafePointer turns null if the panel is deleted, so it shows whether closing destroyed
        // the object.
        const juce::Component::SafePointer<OverlayPanel> watcher (panel.get());
        // The click is delivered before this returns, so the checks below see its effect.
        panel_test::click (*close);

        EXPECT_EQ (panel->getParentComponent(), nullptr);
        EXPECT_EQ (screen.getNumChildComponents(), 0);
        EXPECT_NE (watcher.getComponent(), nullptr);

        // Still usable: the screen may show it again.
        screen.addAndMakeVisible (*panel);
        EXPECT_EQ (panel->getParentComponent(), &screen);
    }
}

TEST (OverlayPanel, ClosingWithoutParentDoesNothing)
{
    // A panel without a parent: closing must leave it as it was, still without a parent.
    panel_eula panel ("text");
    panel.setBounds (0, 0, 600, 600);
    panel_test::click (*panel_test::findButton (panel, "X"));
    EXPECT_EQ (panel.getParentComponent(), nullptr);
}

TEST (OverlayPanel, OnlyTheCloseControlClosesAndOtherButtonsReachThePanel)
{
    // A panel of the test's own, showing that buttons made with makeButton report to
    // panelButtonClicked while the close control does not.
    struct PanelWithAButton final : public OverlayPanel
    {
        // makeButton hands back ownership, so the button lives as long as this member.
        PanelWithAButton() { other = makeButton ("OTHER"); }
        void panelButtonClicked (juce::Button& b) override { clicked.add (b.getName()); }

        std::unique_ptr<juce::TextButton> other;
        juce::StringArray clicked;
    };

    juce::Component screen;
    screen.setBounds (0, 0, 600, 600);
    PanelWithAButton panel;
    open (screen, panel, 6.0f);
    // Moved well away from the close control at the top right.
    panel.other->setBounds (0, 100, 60, 60);

    panel_test::click (*panel.other);
    EXPECT_EQ (panel.getParentComponent(), &screen);
    EXPECT_EQ (panel.clicked, juce::StringArray ("OTHER"));

    panel_test::click (*panel_test::findButton (panel, "X"));
    EXPECT_EQ (panel.getParentComponent(), nullptr);
    // The close click never reaches panelButtonClicked, so the list still holds only OTHER.
    EXPECT_EQ (panel.clicked, juce::StringArray ("OTHER"));
}

TEST (OverlayPanel, CloseGlyphBrightensWhileHovered)
{
    // At unit 12 the ring's stroke is 3 px wide, so its leftmost point covers whole pixels:
    // the ring is drawn in (1080, 42, 48, 48).
    panel_eula panel ("text");
    panel.unit = 12.0f;
    panel.setBounds (0, 0, 1200, 1200);
    auto* close = panel_test::findButton (panel, "X");
    ASSERT_NE (close, nullptr);

    // When idle the ring is the light colour at half strength over the dark background; hovered or
    // pressed, it is the full light colour.
    const struct { juce::Button::ButtonState state; juce::Colour ring; } cases[] {
        { juce::Button::buttonNormal, colorDark1.overlaidWith (colorLight2.withAlpha (0.5f)) },
        { juce::Button::buttonOver,   colorLight2 },
        { juce::Button::buttonDown,   colorLight2 },
    };

    for (const auto& c : cases)
    {
        close->setState (c.state);
        const auto image = panel_test::paintToImage (panel);

        // Two columns at the ring's left edge, on the row through its centre: 42 + 48 / 2 = 66. A
        // tolerance of 8 per channel allows for edge blending.
        for (const int x : { 1079, 1080 })
            EXPECT_TRUE (panel_test::isCloseTo (image.getPixelAt (x, 66), c.ring, 8))
                << "state " << c.state << " x " << x << ": " << image.getPixelAt (x, 66).toDisplayString (true);
    }
}

TEST (LicencePanel, ShowsTheEditableTextInTheContentArea)
{
    juce::Component screen;
    screen.setBounds (0, 0, 600, 600);
    panel_eula panel (qm_eula);
    open (screen, panel, 6.0f);

    const auto& editor = panel_eula::TestAccess { panel }.getEditor();
    // The same content area as the change log's view: 4 units in and 12 units down at unit 6.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (24, 72, 552, 480));
    EXPECT_EQ (editor.getText(), qm_eula);
    EXPECT_TRUE (editor.isMultiLine());
    EXPECT_FALSE (editor.isReadOnly());
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), colorLight2);
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId), colorDark1);
    EXPECT_EQ (editor.findColour (juce::TextEditor::focusedOutlineColourId), colorDark1);
}

TEST (LicencePanel, TextIsElevenPlainParagraphsWithTheNoticeAndDisclaimersInCapitals)
{
    juce::StringArray paragraphs;
    paragraphs.addLines (qm_eula);
    // Passing false drops only lines that are fully empty; lines made only of spaces still count
    // as paragraphs.
    paragraphs.removeEmptyStrings (false);
    ASSERT_EQ (paragraphs.size(), 11);

    // Checks the whole string for characters outside ASCII.
    EXPECT_TRUE (juce::CharPointer_ASCII::isValidString (qm_eula.toRawUTF8(), std::numeric_limits<int>::max()));
    // About 4800 bytes, give or take 200.
    EXPECT_NEAR ((int) qm_eula.getNumBytesAsUTF8(), 4800, 200);

    juce::StringArray inCapitals;
    // A paragraph counts as capitals when upper-casing it changes nothing.
    for (const auto& paragraph : paragraphs)
        if (paragraph == paragraph.toUpperCase())
            inCapitals.add (paragraph);

    // The first paragraph in capitals must be the opening one.
    EXPECT_EQ (inCapitals[0], paragraphs[0]);
    EXPECT_TRUE (paragraphs[0].contains ("BY INSTALLING"));
    EXPECT_TRUE (inCapitals.joinIntoString ("\n").contains ("WITHOUT WARRANTY"));
    // At least 7 of the 11 paragraphs must not be in capitals.
    EXPECT_GE (paragraphs.size() - inCapitals.size(), 7) << "most of the agreement is in sentence case";
}

//==============================================================================
// Not a check: paints every panel at 600 x 600 with the program's theme for a person to look
// at. Run with --gtest_also_run_disabled_tests; QM_PANEL_PICTURES names the folder
// (default /tmp/panels).
TEST (OverlayPanel, DISABLED_SavePictures)
{
    CustomLookAndFeel theme;
    // The theme is the default for everything painted below; resetting it at the end stops later
    // tests from using it after it is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (&theme);

    // The environment variable picks the output folder, with a fixed folder as the default.
    const auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("QM_PANEL_PICTURES", "/tmp/panels"));
    ASSERT_TRUE (folder.createDirectory());

    // A real settings file in a throw-away folder, so the settings panel shows filled-in paths.
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("PluginManagerSettings.txt");
    file.replaceWithText ("<R VST3_Path=\"/home/user/.vst3\" CLAP_Path=\"/home/user/.clap\" LV2_Path=\"/home/user/.lv2\"/>");

    // No screen is involved, so the product fields are set directly.
    auto support = std::make_unique<panel_support>();
    support->productName = "QM-505";
    support->productVersion = "1.0.0";

    const auto changeLog = juce::String::createStringFromData (BinaryData::CHANGELOG_md, BinaryData::CHANGELOG_mdSize);
    // Covers every block type, inline emphasis, wrapping at word boundaries, an indented wrapped
    // bullet and a four-hash line that stays plain text.
    const juce::String richChangeLog ("# Title\n# Heading one\n## Heading *two*\n### Heading **three**\n"
                                      "A paragraph with **bold**, *italic* and 2 * 3 * 4, long enough to wrap onto a "
                                      "second line inside the view, which it should do at a word boundary.\n\n"
                                      "- a bullet\n   * an indented bullet that is also long enough to wrap onto a second line "
                                      "so the indent of its second line shows\n#### Deep\n");

    std::vector<std::pair<const char*, std::unique_ptr<OverlayPanel>>> panels;
    panels.emplace_back ("eula", std::make_unique<panel_eula> (qm_eula));
    panels.emplace_back ("changelog", std::make_unique<panel_changelog> (changeLog, "QM-505"));
    panels.emplace_back ("changelog_rich", std::make_unique<panel_changelog> (richChangeLog, "qm-505"));
    panels.emplace_back ("support", std::move (support));
    panels.emplace_back ("settings", std::make_unique<panel_settings> (file, nullptr));

    for (auto& [name, panel] : panels)
    {
        juce::Component screen;
        screen.setBounds (0, 0, 600, 600);
        open (screen, *panel, 6.0f);

        juce::PNGImageFormat png;
        juce::FileOutputStream out (folder.getChildFile (juce::String (name) + ".png"));
        // FileOutputStream opens an existing file at its end, so rewinding and truncating replaces
        // an old picture instead of appending to it.
        out.setPosition (0);
        out.truncate();
        ASSERT_TRUE (png.writeImageToStream (panel_test::paintToImage (*panel), out));

        // A second picture shows the close control hovered.
        if (auto* close = panel_test::findButton (*panel, "X"))
        {
            close->setState (juce::Button::buttonOver);
            juce::FileOutputStream hovered (folder.getChildFile (juce::String (name) + "_hover.png"));
            hovered.setPosition (0);
            hovered.truncate();
            png.writeImageToStream (panel_test::paintToImage (*panel), hovered);
        }

        // Detaches the panel before this pass's screen is destroyed, while the vector still owns
        // the panel.
        screen.removeAllChildren();
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
