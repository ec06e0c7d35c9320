/*
 * Builds the change log panel. The constructor parses the Markdown once into `blocks`, which the
 * panel owns. It then creates the content component, which holds a reference to those blocks, and
 * puts it inside a vertical-only viewport. Each resize re-lays the content for the viewport's
 * current usable width and unit.
 */
#include "panels/panel_changelog.h"

panel_changelog::panel_changelog (const juce::String& markdown, const juce::String& name)
    : productName (name)
{
    // The blocks are filled before the content is made, because the content keeps a reference to
    // this vector.
    blocks = MarkdownParser::parseMarkdown (markdown);

    content = std::make_unique<ChangelogContent> (blocks);

    viewport = std::make_unique<juce::Viewport> (juce::String());
    addAndMakeVisible (*viewport);
    // The viewport does not delete the content; `content` owns it.
    viewport->setViewedComponent (content.get(), false);
    viewport->setScrollBarsShown (true, false, false, false);

    // A Tab stop (its arrow keys scroll), ringed like every other.
    viewport->setHasFocusOutline (true);
}

panel_changelog::~panel_changelog() = default;

void panel_changelog::paint (juce::Graphics& g)
{
    paintFrame (g, getTitle());
}

void panel_changelog::resized()
{
    viewport->setBounds (getContentArea());
    // Runs after the viewport has its new bounds, so the width it reports is current; the
    // content's height then sets how far it scrolls.
    content->layoutForWidth (viewport->getMaximumVisibleWidth(), unit);
    layoutFrame();
}

juce::String panel_changelog::getTitle() const
{
    return "CHANGELOG - " + productName.toUpperCase();
}
