/*
 * Checks how the change log panel lays out parsed blocks inside its scrolling view, reading its
 * private parts through TestAccess. The layout runs only when bounds are set, and it uses the
 * unit, the panel's scale in pixels, that is in force at that moment. Every expected number is a
 * multiple of the unit. The view sits 4 units in and 12 units down. Headings are bold and 4 units
 * high, bullets are 3 units high and indented 4, and Blank blocks are 1.5 units high.
 */
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "PanelTestSupport.h"
#include "panels/panel_changelog.h"
#include "ui/Palette.h"

namespace
{
    using Type = panel_changelog::Block::Type;

    juce::String embeddedChangeLog()
    {
        return juce::String::createStringFromData (BinaryData::CHANGELOG_md, BinaryData::CHANGELOG_mdSize);
    }

    // The access object holds a reference, so it must not outlive the panel.
    panel_changelog::TestAccess inside (const panel_changelog& panel) { return { panel }; }

    // As the screen opens a panel: unit first, then the bounds, which run the first layout.
    void place (panel_changelog& panel, float unit)
    {
        // The unit must be set before setBounds, because the resize caused by setBounds lays out
        // the content with whatever unit it finds.
        panel.unit = unit;
        // A square of 100 units: 600 by 600 px at unit 6.
        panel.setBounds (0, 0, juce::roundToInt (unit * 100.0f), juce::roundToInt (unit * 100.0f));
    }
}

TEST (ChangelogView, EmbeddedChangeLogSpacingAtUnitSix)
{
    constexpr float u = 6.0f;
    panel_changelog panel (embeddedChangeLog(), "QM-505");
    place (panel, u);

    // At unit 6 this is 4u = 24 left, 12u = 72 top, width 600 - 8u = 552, and height 600 - 72 - 48
    // = 480.
    EXPECT_EQ (inside (panel).getViewport().getBounds(), juce::Rectangle<int> (24, 72, 552, 480));

    const auto& content = inside (panel).getContent();
    const auto& laid = inside (panel).getLaidBlocks();
    // After the dropped title, the embedded log yields a heading, a Blank, a bullet and a Blank.
    ASSERT_EQ (laid.size(), 4u);

    const auto& heading = laid[0];
    const auto& bullet = laid[2];
    ASSERT_EQ (heading.type, Type::H2);
    ASSERT_EQ (bullet.type, Type::Bullet);

    EXPECT_FLOAT_EQ (heading.y, 2.0f * u);
    EXPECT_GT (heading.height, 0.0f);
    // The bullet starts 2 units below the heading's bottom, even though the Blank between them is
    // only 1.5 units high.
    EXPECT_FLOAT_EQ (bullet.y, heading.y + heading.height + 2.0f * u);
    EXPECT_FLOAT_EQ (bullet.indent, 4.0f * u);
    EXPECT_FLOAT_EQ (laid[1].height, 1.5f * u);
    EXPECT_FLOAT_EQ (laid[3].height, 1.5f * u);

    EXPECT_EQ (content.getWidth(), 552);
    // The content ends 2.8 units (16.8 px at unit 6) below the last bullet, rounded to whole
    // pixels.
    EXPECT_EQ (content.getHeight(), juce::roundToInt (bullet.y + bullet.height + 2.8f * u));
}

TEST (ChangelogView, HeadingAndBulletFontsAndColours)
{
    constexpr float u = 6.0f;
    panel_changelog panel (embeddedChangeLog(), "QM-505");
    place (panel, u);

    const auto& laid = inside (panel).getLaidBlocks();
    // Attribute 0 is the first run of each block, so only the font and colour of that run are
    // checked.
    const auto& heading = laid[0].text.getAttribute (0);
    const auto& bullet = laid[2].text.getAttribute (0);

    EXPECT_EQ (laid[0].text.getText(), "v1.0.0");
    EXPECT_EQ (heading.colour, colorLight1);
    // At unit 6, heading text is 24 px and bullet text is 18 px.
    EXPECT_FLOAT_EQ (heading.font.getHeight(), 4.0f * u);
    EXPECT_TRUE (heading.font.isBold());

    EXPECT_EQ (laid[2].text.getText(), "Initial public version.");
    EXPECT_EQ (bullet.colour, colorLight2);
    EXPECT_FLOAT_EQ (bullet.font.getHeight(), 3.0f * u);
    EXPECT_FALSE (bullet.font.isBold());
}

TEST (ChangelogView, ChangeLogWithoutBlocksIsTwoUnitsHigh)
{
    // The only line is the title, which the parser drops, so no block remains.
    panel_changelog panel ("# Only the title\n", "QM-505");
    place (panel, 6.0f);

    EXPECT_TRUE (inside (panel).getLaidBlocks().empty());
    // Even with no blocks the content is 2 units high: 12 px at unit 6.
    EXPECT_EQ (inside (panel).getContent().getHeight(), 12);
}

TEST (ChangelogView, ContentIsNotLaidOutBeforeTheFirstResize)
{
    panel_changelog panel (embeddedChangeLog(), "QM-505");

    EXPECT_TRUE (inside (panel).getLaidBlocks().empty());
    // Before any resize the content has empty bounds rather than a layout at some default unit.
    EXPECT_EQ (inside (panel).getContent().getBounds(), juce::Rectangle<int>());
}

TEST (ChangelogView, LongChangeLogWrapsAndScrollsOnlyVertically)
{
    juce::String markdown ("# Title\n");
    const juce::String longLine = juce::String::repeatedString ("word ", 60);

    // Twelve lines of 300 characters each follow the dropped title.
    for (int i = 0; i < 12; ++i)
        markdown << longLine << "\n";

    panel_changelog panel (markdown, "QM-505");
    place (panel, 6.0f);

    const auto& laid = inside (panel).getLaidBlocks();
    ASSERT_EQ (laid.size(), 13u);   // the final line break adds a Blank

    // One line of 18 px text is well under 36 px; 300 characters need several.
    EXPECT_GT (laid[0].height, 36.0f);
    // Content taller than the view brings up the vertical scroll bar, while wrapping to the view's
    // width keeps the horizontal bar hidden.
    EXPECT_GT (inside (panel).getContent().getHeight(), inside (panel).getViewport().getHeight());
    EXPECT_TRUE (inside (panel).getViewport().isVerticalScrollBarShown());
    EXPECT_FALSE (inside (panel).getViewport().isHorizontalScrollBarShown());
}

TEST (ChangelogView, NewUnitAndSizeLayTheContentOutAgain)
{
    panel_changelog panel (embeddedChangeLog(), "QM-505");
    place (panel, 6.0f);
    const auto smallHeading = inside (panel).getLaidBlocks()[0];

    // Doubling the unit doubles every measure: the view moves to (48, 144) at 1104 by 960, and the
    // heading's top moves to 2 units = 24 px.
    place (panel, 12.0f);
    const auto& laid = inside (panel).getLaidBlocks();

    EXPECT_EQ (inside (panel).getViewport().getBounds(), juce::Rectangle<int> (48, 144, 1104, 960));
    EXPECT_EQ (inside (panel).getContent().getWidth(), 1104);
    EXPECT_FLOAT_EQ (laid[0].y, 24.0f);
    EXPECT_GT (laid[0].height, smallHeading.height);
}

TEST (ChangelogView, TitleShowsTheProductNameInCapitals)
{
    // An empty change log is enough here; the title upper-cases the product name and puts the
    // fixed prefix before it.
    panel_changelog panel ({}, "qm-505 Beta");
    EXPECT_EQ (panel.getTitle(), "CHANGELOG - QM-505 BETA");
}
