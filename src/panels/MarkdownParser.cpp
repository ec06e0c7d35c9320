/*
 * Turns the change log's Markdown into blocks and a block's text into styled runs. parseMarkdown()
 * reads line by line: it drops the first non-empty line as the title, collapses runs of empty
 * lines into one Blank, and strips a heading or bullet marker from the front. appendInlineRuns()
 * then scans one block's text left to right, sending "**…**" runs to the bold font, "*…*" runs to
 * the italic font, and everything else to the regular font.
 */
#include "panels/MarkdownParser.h"

#include <cstring>

juce::String MarkdownParser::trimRight (const juce::String& text)
{
    return text.trimEnd();
}

std::vector<MarkdownParser::Block> MarkdownParser::parseMarkdown (const juce::String& markdown)
{
    std::vector<Block> blocks;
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

        // Empty lines before the title, at the very start, or right after another Blank add
        // nothing. So "Title\n\n\n- a" yields just one Bullet, and a Blank appears only between
        // two content blocks or after the last one.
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

        // A marker needs its trailing space, so "#Fixes" or "-x" stays a Paragraph with its
        // characters kept.
        for (const auto& marker : markers)
        {
            if (t.startsWith (marker.prefix))
            {
                // Example: "## Fixes" becomes an H2 with the text "Fixes".
                block = { marker.type, t.substring ((int) std::strlen (marker.prefix)) };
                break;
            }
        }

        blocks.push_back (std::move (block));
    }

    return blocks;
}

void MarkdownParser::appendInlineRuns (juce::AttributedString& target, const juce::String& text,
                                       const juce::Font& regular, const juce::Font& bold,
                                       const juce::Font& italic, juce::Colour colour)
{
    juce::String pending;

    // Sends the plain characters gathered since the last styled run as one regular run, keeping
    // runs in source order.
    const auto flush = [&]
    {
        if (pending.isNotEmpty())
            target.append (pending, regular, colour);

        pending.clear();
    };

    const auto n = text.length();
    int i = 0;

    // A run opens at i with the marker and closes at its next occurrence, with at least one
    // character between the two.
    const auto takeRun = [&] (const juce::String& marker, const juce::Font& font)
    {
        const auto length = marker.length();

        for (int k = 0; k < length; ++k)
            if (i + k >= n || text[i + k] != marker[k])
                return false;

        const auto close = text.indexOf (i + length, marker);

        // Covers both a marker with no closing match (indexOf gives -1) and an empty pair.
        // Example: for "****" the bold test finds its close at 2, equal to i + 2, and fails; the
        // italic tests fail the same way, so every asterisk stays literal. "a **b** c" gives the
        // runs "a ", bold "b", " c".
        if (close <= i + length)
            return false;

        flush();
        target.append (text.substring (i + length, close), font, colour);
        i = close + length;
        return true;
    };

    while (i < n)
    {
        // A "**" that is never closed falls through to the italic rule: each of its asterisks
        // may still open an italic run.
        if (takeRun ("**", bold) || takeRun ("*", italic))
            continue;

        // A character that opens no run is kept for the next flush().
        pending += text[i];
        ++i;
    }

    flush();
}
