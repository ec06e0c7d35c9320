#include "panels/panel_changelog.h"

#include <cstring>

panel_changelog::panel_changelog (const juce::String& markdown, const juce::String& name)
    : productName (name)
{
    parseMarkdown (markdown);

    content = std::make_unique<ChangelogContent> (blocks);

    viewport = std::make_unique<juce::Viewport> (juce::String());
    addAndMakeVisible (*viewport);
    viewport->setViewedComponent (content.get(), false);
    viewport->setScrollBarsShown (true, false, false, false);
}

panel_changelog::~panel_changelog() = default;

void panel_changelog::paint (juce::Graphics& g)
{
    paintFrame (g, getTitle());
}

void panel_changelog::resized()
{
    viewport->setBounds (getContentArea());
    content->layoutForWidth (viewport->getMaximumVisibleWidth(), unit);
    layoutFrame();
}

juce::String panel_changelog::getTitle() const
{
    return "CHANGELOG - " + productName.toUpperCase();
}

//==============================================================================
juce::String panel_changelog::trimRight (const juce::String& text)
{
    return text.trimEnd();
}

void panel_changelog::parseMarkdown (const juce::String& markdown)
{
    juce::StringArray lines;
    lines.addLines (markdown);

    struct Marker { const char* prefix; Block::Type type; };

    // Longest first, so that "## " is not read as "# ".
    static const Marker markers[] { { "### ", Block::Type::H3 },
                                    { "## ",  Block::Type::H2 },
                                    { "# ",   Block::Type::H1 },
                                    { "- ",   Block::Type::Bullet },
                                    { "* ",   Block::Type::Bullet } };
    bool titleSeen = false;

    for (const auto& line : lines)
    {
        const auto t = trimRight (line).trimStart();

        if (t.isEmpty())
        {
            if (titleSeen && ! blocks.empty() && blocks.back().type != Block::Type::Blank)
                blocks.push_back ({ Block::Type::Blank, {} });

            continue;
        }

        if (! titleSeen)
        {
            titleSeen = true;
            continue;
        }

        Block block { Block::Type::Paragraph, t };

        for (const auto& marker : markers)
        {
            if (t.startsWith (marker.prefix))
            {
                block = { marker.type, t.substring ((int) std::strlen (marker.prefix)) };
                break;
            }
        }

        blocks.push_back (std::move (block));
    }
}

void panel_changelog::appendInlineRuns (juce::AttributedString& target, const juce::String& text,
                                        const juce::Font& regular, const juce::Font& bold,
                                        const juce::Font& italic, juce::Colour colour)
{
    juce::String pending;

    const auto flush = [&]
    {
        if (pending.isNotEmpty())
            target.append (pending, regular, colour);

        pending.clear();
    };

    const auto n = text.length();
    int i = 0;

    while (i < n)
    {
        if (i + 1 < n && text[i] == '*' && text[i + 1] == '*')
        {
            const auto close = text.indexOf (i + 2, "**");

            if (close > i + 2)
            {
                flush();
                target.append (text.substring (i + 2, close), bold, colour);
                i = close + 2;
                continue;
            }
        }

        // Also reached by a "**" that is never closed: each of its asterisks may still open an
        // italic run.
        if (text[i] == '*')
        {
            const auto close = text.indexOfChar (i + 1, '*');

            if (close > i + 1)
            {
                flush();
                target.append (text.substring (i + 1, close), italic, colour);
                i = close + 1;
                continue;
            }
        }

        pending += text[i];
        ++i;
    }

    flush();
}
