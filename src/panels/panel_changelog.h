#pragma once

#include "panels/MarkdownParser.h"
#include "panels/OverlayPanel.h"

#include <vector>

/** The product's change log: a small line-based Markdown subset, parsed once into blocks and
    shown word-wrapped in a vertically scrolling area under "CHANGELOG - " and the product name. */
class panel_changelog final : public OverlayPanel
{
public:
    using Block = MarkdownParser::Block;

    /** Reaches the layout from the tests; defined there. */
    struct TestAccess;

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

    private:
        friend struct panel_changelog::TestAccess;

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

    /** "CHANGELOG - " and the product name in capitals. */
    juce::String getTitle() const;

private:
    friend struct TestAccess;

    juce::String productName;

    // Destroyed in reverse: the viewport lets go of the content before the content goes, and
    // the content's reference to the blocks stays valid throughout.
    std::vector<Block> blocks;
    std::unique_ptr<ChangelogContent> content;
    std::unique_ptr<juce::Viewport> viewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (panel_changelog)
};
