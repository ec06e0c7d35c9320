#pragma once

#include "panels/OverlayPanel.h"

#include <vector>

/** The product's change log: a small line-based Markdown subset, parsed once into blocks and
    shown word-wrapped in a vertically scrolling area under "CHANGELOG - " and the product name. */
class panel_changelog final : public OverlayPanel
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

    //==============================================================================
    /** The scrolled content: lays every block out for one width and paints the result. */
    class ChangelogContent final : public juce::Component
    {
    public:
        struct LaidBlock
        {
            Block::Type type = Block::Type::Blank;
            juce::AttributedString text;
            float y = 0.0f;        // top, in content coordinates
            float height = 0.0f;   // measured height of the text
            float indent = 0.0f;   // left indent of the text
        };

        /** Keeps the reference; lays nothing out yet. */
        explicit ChangelogContent (const std::vector<Block>& blocksToShow);
        ~ChangelogContent() override;

        /** Lays out all blocks for the width and unit, and sizes the component to fit them. */
        void layoutForWidth (int newWidth, float newUnit);

        void paint (juce::Graphics&) override;

        const std::vector<LaidBlock>& getLaidBlocks() const noexcept { return laid; }

    private:
        const std::vector<Block>& blocks;
        std::vector<LaidBlock> laid;
        int width = 0;
        float unit = 9.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChangelogContent)
    };

    //==============================================================================
    panel_changelog (const juce::String& markdown, const juce::String& productName);
    ~panel_changelog() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The text without its trailing whitespace. */
    static juce::String trimRight (const juce::String& text);

    /** Appends the text to the target with "**bold**" and "*italic*" resolved into runs in the
        three fonts, all in one colour. Runs do not nest; empty pairs stay literal. */
    static void appendInlineRuns (juce::AttributedString& target, const juce::String& text,
                                  const juce::Font& regular, const juce::Font& bold,
                                  const juce::Font& italic, juce::Colour colour);

    /** "CHANGELOG - " and the product name in capitals. */
    juce::String getTitle() const;

    const std::vector<Block>& getBlocks() const noexcept        { return blocks; }
    const ChangelogContent& getContent() const noexcept         { return *content; }
    const juce::Viewport& getViewport() const noexcept          { return *viewport; }

private:
    /** Appends the blocks of the text. The first non-empty line is the document's own title and
        is dropped: the panel draws its own. */
    void parseMarkdown (const juce::String& markdown);

    juce::String productName;

    // Destroyed in reverse: the viewport lets go of the content before the content goes, and
    // the content's reference to the blocks stays valid throughout.
    std::vector<Block> blocks;
    std::unique_ptr<ChangelogContent> content;
    std::unique_ptr<juce::Viewport> viewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (panel_changelog)
};
