/*
 * Lays out and paints the parsed change log blocks inside the scrolling viewport. layoutForWidth()
 * turns each block into a styled AttributedString, measures it at the available width, and stacks
 * the blocks top to bottom in `laid`, with per-type spacing in layout units. It then sets the
 * component's height to fit them. paint() only replays `laid`, so nothing shows until
 * layoutForWidth() has run at least once. The blocks are held by reference and must outlive the
 * component.
 */
#include "panels/panel_changelog.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace
{
    using Type = panel_changelog::Block::Type;

    struct BlockStyle
    {
        juce::Font regular, bold, italic;
        juce::Colour colour;
        float spaceBefore, spaceAfter, indent;   // in units
    };

    // Picks the fonts, colour, spacing and indent for a block type, scaled by `unit`; the spacing
    // and indent stay in units for the caller to scale. Example at unit 9: an H1 is 45 px high,
    // with 13.5 px above and 5.4 px below.
    BlockStyle styleFor (Type type, float unit)
    {
        const auto heading = [unit] (float height, float before, float after)
        {
            // Bold runs look like the rest of a heading; italic ones add the slant.
            const auto size = height * unit;
            return BlockStyle { Fonts::make (size, juce::Font::bold),
                                Fonts::make (size, juce::Font::bold),
                                Fonts::make (size, juce::Font::bold | juce::Font::italic),
                                colorLight1, before, after, 0.0f };
        };

        const auto body = [unit] (float indent)
        {
            const auto size = 3.0f * unit;
            return BlockStyle { Fonts::make (size, juce::Font::plain),
                                Fonts::make (size, juce::Font::bold),
                                Fonts::make (size, juce::Font::italic),
                                colorLight2, 0.0f, 0.3f, indent };
        };

        // Blank never reaches here from layoutForWidth(), but it falls to the body style with any
        // unknown type, so every type gets a style.
        switch (type)
        {
            case Type::H1:     return heading (5.0f, 1.5f, 0.6f);
            case Type::H2:     return heading (4.0f, 1.0f, 0.5f);
            case Type::H3:     return heading (3.5f, 0.8f, 0.4f);
            case Type::Bullet: return body (4.0f);
            case Type::Paragraph:
            case Type::Blank:
            default:           return body (0.0f);
        }
    }

    // At unit 9 a run of empty source lines becomes a 13.5 px gap.
    constexpr float blankHeight = 1.5f;   // in units
}

panel_changelog::ChangelogContent::ChangelogContent (const std::vector<Block>& blocksToShow)
    : blocks (blocksToShow)
{
}

panel_changelog::ChangelogContent::~ChangelogContent() = default;

// Rebuilds the whole layout on each call, since the width, the unit or both may have changed; the
// previous entries are discarded.
void panel_changelog::ChangelogContent::layoutForWidth (int newWidth, float newUnit)
{
    width = newWidth;
    unit = newUnit;
    laid.clear();

    // The top margin; the bottom one is added when the size is set.
    auto y = unit;

    for (const auto& block : blocks)
    {
        LaidBlock entry;
        entry.type = block.type;

        // A blank keeps only its place and height; paint() skips it.
        if (block.type == Type::Blank)
        {
            entry.y = y;
            entry.height = blankHeight * unit;
            y += entry.height;
            laid.push_back (std::move (entry));
            continue;
        }

        const auto style = styleFor (block.type, unit);

        entry.text.setJustification (juce::Justification::topLeft);
        entry.text.setWordWrap (juce::AttributedString::byWord);
        MarkdownParser::appendInlineRuns (entry.text, block.text, style.regular, style.bold, style.italic, style.colour);

        // Only the height is kept; paint() lays the text out again at the same width.
        juce::TextLayout measure;
        // The text width leaves the block's indent on the left and one unit on the right. Example:
        // width 800 at unit 9 gives 791 for a paragraph and 755 for a bullet (indent 36).
        measure.createLayout (entry.text, (float) width - style.indent * unit - unit);

        entry.height = measure.getHeight();
        entry.indent = style.indent * unit;
        // Worked example at unit 9 for a first H1 measured at 50 px: y starts at 9, entry.y = 9 +
        // 13.5 = 22.5, and the next y = 22.5 + 50 + 5.4 = 77.9.
        entry.y = y + style.spaceBefore * unit;
        y = entry.y + entry.height + style.spaceAfter * unit;
        laid.push_back (std::move (entry));
    }

    // Adds the bottom margin of one unit to the last y and rounds it. Example: 77.9 + 9 gives a
    // height of 87.
    setSize (width, juce::roundToInt (unit + y));
}

void panel_changelog::ChangelogContent::paint (juce::Graphics& g)
{
    const UnitGrid u { unit };

    for (const auto& entry : laid)
    {
        if (entry.type == Type::Blank)
            continue;

        // The bullet glyph sits half a unit from the left edge, inside the four-unit indent that
        // the bullet's text starts after.
        if (entry.type == Type::Bullet)
        {
            g.setColour (colorLight2);
            g.setFont (Fonts::make (u (3.0f), juce::Font::bold));
            g.drawText (juce::String::charToString ((juce::juce_wchar) 0x2022),
                        juce::Rectangle<float> (u (0.5f), entry.y, u (3.0f), u (3.5f)).toNearestInt(),
                        juce::Justification::topLeft, false);
        }

        // The width is the measuring width, so the lines break where they were measured; the
        // extra unit of height keeps the last line from being clipped.
        entry.text.draw (g, { entry.indent, entry.y,
                              (float) width - entry.indent - unit, entry.height + unit });
    }
}
