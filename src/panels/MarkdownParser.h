#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The change log's small, line-based Markdown subset: text to blocks, and a block's text to
    styled runs for bold and italic. Needs no component, so it can be checked on its own. */
class MarkdownParser final
{
public:
    /** One source line. Consecutive text lines stay separate blocks; runs of empty lines become
        one Blank. */
    struct Block
    {
        enum class Type : int { H1, H2, H3, Paragraph, Bullet, Blank };

        Type type = Type::Paragraph;
        juce::String text;   // without its Markdown marker; empty for Blank
    };

    /** The blocks of the text. The first non-empty line is the document's own title and is
        dropped: the panel draws its own. */
    static std::vector<Block> parseMarkdown (const juce::String& markdown);

    /** The text without its trailing whitespace. */
    static juce::String trimRight (const juce::String& text);

    /** Appends the text to the target with "**bold**" and "*italic*" resolved into runs in the
        three fonts, all in one colour. Runs do not nest; empty pairs stay literal. */
    static void appendInlineRuns (juce::AttributedString& target, const juce::String& text,
                                  const juce::Font& regular, const juce::Font& bold,
                                  const juce::Font& italic, juce::Colour colour);

    MarkdownParser() = delete;
};
